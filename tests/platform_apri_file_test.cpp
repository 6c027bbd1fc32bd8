// Opening the files we read: what kinds of file open, and that none blocks.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "platform/apri_file.h"
#include "support/test_files.h"

namespace {
TEST(ApriFile, RegularFilesAndCharacterDevicesOpenOtherKindsAreRefusedAtOnce) {
  std::string dir = tempDir() + "/kinds";
  ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  std::string fifo = dir + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string socketPath = dir + "/socket";
  int s = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  socketPath.copy(address.sun_path, sizeof address.sun_path - 1);
  ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

  struct Case {
    std::string path;
    int errno_;  // 0: opens
  } cases[] = {
      {writeTempFile("kinds.bin", Bytes{1, 2, 3}), 0},
      {"/dev/zero", 0},  // read, and rejected by content where it matters
      {fifo, EINVAL},    // its open would wait for a writer
      {socketPath, ENXIO},  // refused by open itself
      {dir, EISDIR},
      {dir + "/missing", ENOENT},
  };
  // A blocking open ends the test here instead of hanging it.
  alarm(30);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    errno = 0;
    int fd = apriLettura(c.path.c_str());
    std::FILE* f = apriFileLettura(c.path.c_str());
    if (c.errno_ != 0) {
      EXPECT_EQ(fd, -1);
      EXPECT_EQ(f, nullptr);
      EXPECT_EQ(errno, c.errno_);
      continue;
    }
    ASSERT_GE(fd, 0);
    ASSERT_NE(f, nullptr);
    // Reads block as usual once open, and the descriptor is not inherited.
    EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
    EXPECT_EQ(fcntl(fd, F_GETFL) & O_ACCMODE, O_RDONLY);
    EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    unsigned char b[3] = {9, 9, 9};
    EXPECT_EQ(std::fread(b, 1, 3, f), 3u);
    EXPECT_EQ(b[0], c.path == "/dev/zero" ? 0 : 1);
    close(fd);
    std::fclose(f);
  }
  alarm(0);
  close(s);
}

TEST(ApriFile, TheMemoryBoundIsAGibibyteAtMostAndNeverMoreThanIsFree) {
  uint64_t limite = limiteMemoria();
  EXPECT_LE(limite, uint64_t(1) << 30);
  EXPECT_LE(limite, uint64_t(sysconf(_SC_AVPHYS_PAGES)) * uint64_t(sysconf(_SC_PAGESIZE)) + (uint64_t(64) << 20));
  EXPECT_GT(limite, 0u);
}
// Standard input is read whole from a pipe, in several reads past the
// pipe's own buffer, and refused as soon as it holds one byte more than the
// bound.
TEST(ApriFile, ReadingAWholeDescriptorStopsOneBytePastTheBound) {
  std::signal(SIGPIPE, SIG_IGN);  // the writer of a refused stream finds the pipe closed
  struct Case {
    size_t bytes;
    uint64_t limite;
    bool ok;
  } cases[] = {
      {0, 10, true}, {10, 10, true}, {11, 10, false}, {0, 0, true}, {1, 0, false},
      {300000, 300000, true}, {300001, 300000, false}, {300000, uint64_t(1) << 30, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.bytes) + " bytes, bound " + std::to_string(c.limite));
    std::vector<uint8_t> scritti(c.bytes);
    for (size_t i = 0; i < scritti.size(); ++i) scritti[i] = uint8_t(i * 7 + i / 251);
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    std::thread scrittore([&] {
      for (size_t fatto = 0; fatto < scritti.size();) {
        ssize_t n = write(p[1], scritti.data() + fatto, scritti.size() - fatto);
        if (n <= 0) break;
        fatto += size_t(n);
      }
      close(p[1]);
    });
    std::vector<uint8_t> dati = {1, 2, 3};
    errno = 0;
    const bool letto = leggiTutto(p[0], c.limite, dati);
    close(p[0]);
    scrittore.join();
    EXPECT_EQ(letto, c.ok);
    if (c.ok) {
      EXPECT_TRUE(dati == scritti);
    } else {
      EXPECT_EQ(errno, EFBIG);
      EXPECT_TRUE(dati.empty());
    }
  }
  std::vector<uint8_t> dati;
  EXPECT_FALSE(leggiTutto(-1, 10, dati));
  EXPECT_EQ(errno, EBADF);
}
}  // namespace
