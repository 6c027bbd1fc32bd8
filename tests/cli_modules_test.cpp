// fonivar-cli's sound modules as checked from outside: which commands load
// the audio libraries, where the modules are found, and what a missing or
// broken module does.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/midi/system_midi_outputs.h"
#include "support/recording_presenter.h"
#include "support/test_files.h"
#include "tools/sound_modules.h"

namespace {
std::string cli() { return FONIVAR_CLI; }
// The tests take the modules and the core library from beside the program, so FONIVAR_CLI must
// hold a slash: "/b/fonivar-cli" gives "/b", while a bare name would make rfind return npos and
// come back whole.
std::string buildDir() { return cli().substr(0, cli().rfind('/')); }

std::string aSong() {
  // The file is written at the first call and shared by the later ones, so a test must not change
  // it. The ticks 0 and 96 are the ones the dump check below looks for.
  static const std::string path = writeTempFile(
      "modules.mid", smf(0, 96, {timedTrack({{0, {0x90, 0x3C, 0x64}}, {96, {0x80, 0x3C, 0x00}}})}));
  return path;
}

// The shared objects the dynamic loader opened for one run of command (its
// output discarded), by file name, from its LD_DEBUG=files report.
std::set<std::string> loadedObjects(const std::string& command) {
  std::string report = tempDir() + "/ld-debug";
  // The variables are set by a shell prefix, so command has to be one simple command. Its status
  // is dropped on purpose: some callers pass command lines that end in a usage error, and the
  // report counts all the same.
  runCommand("LD_DEBUG=files LD_DEBUG_OUTPUT='" + report + "' " + command + " >/dev/null 2>&1", nullptr);
  std::set<std::string> names;
  std::string all;
  // LD_DEBUG_OUTPUT gets the process id appended.
  runCommand("cat '" + report + "'.* && rm -f '" + report + "'.*", &all);
  // A line with "file=/lib/libm.so.6 [0];" gives the path up to the blank and then the name
  // libm.so.6. A name without a slash is kept whole, since npos + 1 is 0. The removal of the
  // reports above keeps one run's objects out of the next run's set.
  std::istringstream in(all);
  for (std::string line; std::getline(in, line);) {
    size_t at = line.find("file=");
    if (at == std::string::npos) continue;
    std::string path = line.substr(at + 5, line.find_first_of(" \t;", at + 5) - at - 5);
    names.insert(path.substr(path.rfind('/') + 1));
  }
  return names;
}

// Loaded by play, render and devices --soundfonts alone.
const char* const kSoundStack[] = {"fonivar-sound.so", "libfluidsynth.so.3", "libSDL2-2.0.so.0", "libsndfile.so.1",
                                   "libpulse.so.0"};
// Loaded by devices too where there is an ALSA sequencer.
const char* const kPortsStack[] = {"fonivar-ports.so", "librtmidi.so.6", "libasound.so.2", "libjack.so.0"};

TEST(CliModules, CommandsThatNeedNoAudioDoNotLoadTheAudioStack) {
  // render shows that the report names what is loaded, dlopen()ed modules too.
  std::set<std::string> render = loadedObjects(cli() + " render '" + aSong() + "' '" + tempDir() + "/m.wav'");
  for (const char* lib : kSoundStack) EXPECT_EQ(render.count(lib), 1u) << "render does not load " << lib;

  struct Case {
    std::string args;
    bool sequencerPorts;  // may list them
  };
  const Case cases[] = {{"dump '" + aSong() + "'", false}, {"dump", false}, {"", false},
                        {"log '" + aSong() + "'", false},  {"log '" + aSong() + "' --device 0", false},
                        {"devices", true}};
  for (const Case& c : cases) {
    std::set<std::string> loaded = loadedObjects(cli() + " " + c.args);
    // A report that was empty or not found would satisfy every "not loaded" check below. The C++
    // library, which the program needs in any case, proves that there was something to read.
    EXPECT_EQ(loaded.count("libstdc++.so.6"), 1u) << "no report for '" << c.args << "'";
    for (const char* lib : kSoundStack) EXPECT_EQ(loaded.count(lib), 0u) << "'" << c.args << "' loads " << lib;
    // What devices loads of the ports' libraries depends on the machine, so for it just the sound
    // stack is checked.
    if (c.sequencerPorts) continue;
    for (const char* lib : kPortsStack) EXPECT_EQ(loaded.count(lib), 0u) << "'" << c.args << "' loads " << lib;
  }
}

// The shared library of the core, which the program and fonivar-sound link.
const char kCoreLibrary[] = "libfonivar-core.so";

// A folder of its own holding a copy of the program, and of its core library
// and the modules named in moduleDir under it.
std::string folderWith(const std::string& name, const std::vector<std::string>& modules = {},
                       const std::string& moduleDir = ".") {
  // With the default "." the modules land beside the program. Otherwise moduleDir is taken
  // relative to the program's folder, and mkdir -p makes that folder too on the way to the deeper
  // one.
  std::string dir = tempDir() + "/" + name;
  std::string modDir = dir + "/" + moduleDir;
  EXPECT_EQ(runCommand("mkdir -p '" + modDir + "' && cp '" + cli() + "' '" + dir + "/' && cp '" + buildDir() + "/" +
                           kCoreLibrary + "' '" + modDir + "/'",
                       nullptr),
            0);
  // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot be used in
  // a function that returns a string.
  for (const std::string& m : modules)
    EXPECT_EQ(runCommand("cp '" + buildDir() + "/" + m + "' '" + modDir + "/'", nullptr), 0);
  return dir;
}

struct Esito {
  int status;
  std::string err;
};

Esito runIn(const std::string& program, const std::string& args) {
  std::string err;
  // The order of the redirections matters: standard error is first joined to the captured output,
  // then standard output alone is thrown away. The other way round both would be lost.
  int status = runCommand(program + " " + args + " 2>&1 >/dev/null", &err);
  return {status, err};
}

TEST(CliModules, WithoutItsModuleACommandFailsWithAMessageAndTheOthersWork) {
  // No modules are named, so the folder holds the program and the core library alone.
  std::string dir = folderWith("none");
  std::string program = dir + "/fonivar-cli";
  std::string out;
  EXPECT_EQ(runCommand(program + " dump '" + aSong() + "' 2>/dev/null", &out), 0);
  EXPECT_NE(out.find("\n0 data 90 3c 64\n96 data 80 3c 00\n"), std::string::npos) << out;
  EXPECT_EQ(runCommand(program + " log '" + aSong() + "' 2>/dev/null", &out), 0);
  EXPECT_EQ(runCommand(program + " devices 2>/dev/null", &out), 0);
  // Without the ports module the command still succeeds and lists the two outputs that need no
  // port.
  EXPECT_EQ(out, "PC Speaker\nSynth interno (FluidSynth)\n");

  std::string missing = "fonivar-cli: fonivar-sound.so is missing: it is looked for in " + dir;
  for (const std::string& args : {"play '" + aSong() + "'", "render '" + aSong() + "' '" + dir + "/x.wav'",
                                  std::string("devices --soundfonts")}) {
    Esito r = runIn(program, args);
    EXPECT_EQ(r.status, 1) << args;
    // rfind with position 0 tests for a prefix: the message must open standard error, and whatever
    // follows the folder's name is left free.
    EXPECT_EQ(r.err.rfind(missing, 0), 0u) << args << ": " << r.err;
  }
}

TEST(CliModules, WithoutItsCoreLibraryEveryCommandFailsWithAMessage) {
  // folderWith is no use here, as it copies the core library as well.
  std::string dir = tempDir() + "/alone";
  ASSERT_EQ(runCommand("mkdir -p '" + dir + "' && cp '" + cli() + "' '" + dir + "/'", nullptr), 0);
  std::string missing = std::string("fonivar-cli: ") + kCoreLibrary + " is missing: it is looked for in " + dir;
  // The empty argument list is a usage error with status 2 when the library is there. Here it must
  // give 1, so the library is looked for before the arguments are judged.
  for (const std::string& args : {"dump '" + aSong() + "'", std::string("devices"), std::string("")}) {
    Esito r = runIn(dir + "/fonivar-cli", args);
    EXPECT_EQ(r.status, 1) << args;
    EXPECT_EQ(r.err.rfind(missing, 0), 0u) << args << ": " << r.err;
  }
}

TEST(CliModules, ABrokenModuleOrOneOfAnotherKindIsRefusedWithAMessage) {
  struct Case {
    const char* name;
    std::string make;  // writes fonivar-sound.so into the folder
    std::string message;
  };
  std::string sound = "'" + buildDir() + "/fonivar-sound.so'";
  // The first case is a sound shared object that loads and must be turned down for what it is; the
  // other two cannot be loaded at all, which is why their message differs.
  const Case cases[] = {
      {"ports", "cp '" + buildDir() + "/fonivar-ports.so' fonivar-sound.so", "is not the module of this fonivar-cli"},
      {"truncated", "head -c 4000 " + sound + " > fonivar-sound.so", "fonivar-cli: cannot load "},
      {"text", "echo not a module > fonivar-sound.so", "fonivar-cli: cannot load "},
  };
  for (const Case& c : cases) {
    std::string dir = folderWith(c.name);
    // The commands in make write to a bare file name, so they have to run inside the new folder.
    ASSERT_EQ(runCommand("cd '" + dir + "' && " + c.make, nullptr), 0) << c.name;
    Esito r = runIn(dir + "/fonivar-cli", "render '" + aSong() + "' '" + dir + "/x.wav'");
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << ": " << r.err;
    struct stat st;
    // The output must not even have been created: the module has to be loaded before the render
    // opens its file.
    EXPECT_NE(stat((dir + "/x.wav").c_str(), &st), 0) << c.name << ": a render without its module";
  }
}

TEST(CliModules, AnInstalledProgramFindsItsModulesUnderTheLibraryFolder) {
  // prefix/bin/fonivar-cli and prefix/LIBDIR/fonivar/, as installed.
  std::string prefix = tempDir() + "/prefix";
  std::string bin = folderWith("prefix/bin", {"fonivar-sound.so"}, FONIVAR_MODULE_DIR);
  // The link and the paths below are spelled from prefix, so they hold good only if the helper put
  // the program exactly there.
  ASSERT_EQ(bin, prefix + "/bin");
  // Through a link from elsewhere too: the program's own folder counts.
  ASSERT_EQ(runCommand("mkdir -p '" + prefix + "/links' && ln -s ../bin/fonivar-cli '" + prefix + "/links/fc'",
                       nullptr),
            0);
  for (const std::string& program : {bin + "/fonivar-cli", prefix + "/links/fc"}) {
    std::string wav = prefix + "/out.wav";
    // Both runs write the same file; without the removal the second could pass on the first one's
    // output.
    std::remove(wav.c_str());
    Esito r = runIn(program, "render '" + aSong() + "' '" + wav + "' --device 0");
    EXPECT_EQ(r.status, 0) << program << ": " << r.err;
    struct stat st;
    EXPECT_EQ(stat(wav.c_str(), &st), 0) << program;
  }
}

TEST(CliModules, EachModuleShowsOnlyItsTableOfThisBuild) {
  // RTLD_NOW resolves the module's functions at once, so one that is undefined fails here and not
  // in a later call. RTLD_LOCAL keeps its symbols out of the global scope.
  void* sound = dlopen((buildDir() + "/fonivar-sound.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(sound, nullptr) << dlerror();
  void* ports = dlopen((buildDir() + "/fonivar-ports.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(ports, nullptr) << dlerror();
  auto suono = reinterpret_cast<const ModuloSuono* (*)()>(dlsym(sound, "fonivar_sound_module"));
  auto porte = reinterpret_cast<const ModuloPorte* (*)()>(dlsym(ports, "fonivar_ports_module"));
  ASSERT_TRUE(suono && porte);
  // The signatures are compared with the constant this test was compiled with, before any function
  // of the tables is called.
  EXPECT_STREQ(suono()->firma, kFirmaModuli);
  EXPECT_STREQ(porte()->firma, kFirmaModuli);
  // The module's own code stays inside it: nothing of it can stand in for the
  // program's. What it has of the core is the core library's.
  EXPECT_EQ(dlsym(sound, "_Z7cmdPlayiPPc"), nullptr);
  // dlsym on a module's handle searches its dependencies too, so finding the symbol does not tell
  // who defines it. dladdr names the object that holds the address; unlike many C calls it returns
  // 0 on failure.
  Dl_info info{};
  void* errore = dlsym(sound, "_Z19setMessagePresenterP16MessagePresenter");
  ASSERT_NE(errore, nullptr);
  ASSERT_NE(dladdr(errore, &info), 0);
  EXPECT_EQ(std::string(info.dli_fname).substr(std::string(info.dli_fname).rfind('/') + 1), kCoreLibrary);

  const std::string tim = "/usr/share/sounds/sf2/TimGM6mb.sf2";
  FluidSynthSource::Options options;
  // The list that comes back holds the fonts that could be loaded: the missing one is passed over
  // and the next still counts. The check therefore needs the second file installed on the machine.
  options.stack = {"/nowhere.sf2", tim};
  EXPECT_EQ(suono()->soundFonts(options), std::vector<std::string>{tim});
  options.stack = {"/nowhere.sf2"};
  EXPECT_EQ(suono()->soundFonts(options), std::vector<std::string>{});

  // The same ports as the outputs list (none without a sequencer).
  SystemMidiOutputs outputs(nullptr);
  std::vector<std::string> expected;
  // Output 0 is skipped because the module's list does not include it; with no further outputs the
  // expected list is empty.
  for (unsigned i = 1; i < outputs.count(); ++i) expected.push_back(outputs.name(i));
  EXPECT_EQ(porte()->porte(), expected);
}

// The C++ functions and data that file defines (T, D, B, R in nm's terms),
// by name without the compiler's clone suffixes: from its dynamic table when
// exported, else from its whole symbol table. Left out is what each user of a
// header holds a copy of: the standard library's templates and type_info.
std::set<std::string> ownDefinitions(const std::string& file, bool exported) {
  std::string out;
  EXPECT_EQ(runCommand("nm --defined-only " + std::string(exported ? "-D '" : "'") + file + "'", &out), 0) << file;
  std::set<std::string> names;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string address, type, name;
    // Lines without all three fields are dropped, and so are names that are not mangled C++ ones,
    // such as the modules' two entry points.
    if (!(fields >> address >> type >> name) || name.rfind("_Z", 0) != 0) continue;
    bool copiaDiOgniUtente = false;
    for (const char* prefix : {"_ZTI", "_ZTS", "_ZSt", "_ZNSt", "_ZNKSt", "_ZZNSt"})
      copiaDiOgniUtente = copiaDiOgniUtente || name.rfind(prefix, 0) == 0;
    if (copiaDiOgniUtente) continue;
    // Weak symbols (W, V) are left out, since inline functions and template instances are
    // legitimately emitted in several objects. Lower-case letters stay, so a copy with local
    // linkage is counted too.
    if (std::string("TtDdBbRr").find(type) == std::string::npos) continue;
    // "_Z3foov.cold" becomes "_Z3foov". Without a dot, find gives npos and the name stays whole.
    names.insert(name.substr(0, name.find('.')));
  }
  return names;
}

TEST(CliModules, TheCoreIsDefinedInItsLibraryAlone) {
  std::set<std::string> core = ownDefinitions(buildDir() + "/" + kCoreLibrary, true);
  // Two known functions must be in the set; if it were empty, the search for copies below would
  // find nothing and pass.
  for (const char* name : {"_Z19setMessagePresenterP16MessagePresenter", "_Z11apriLetturaPKc"})
    EXPECT_EQ(core.count(name), 1u) << kCoreLibrary << " does not export " << name;
  for (const char* file : {"fonivar-cli", "fonivar-sound.so", "fonivar-ports.so"}) {
    std::set<std::string> own = ownDefinitions(buildDir() + "/" + file, false);
    EXPECT_FALSE(own.empty()) << file << " has no symbol table to look in";
    std::vector<std::string> copies;
    for (const std::string& name : own)
      if (core.count(name)) copies.push_back(name);
    // front() on an empty vector would be undefined, but the streamed text is evaluated only when
    // the expectation fails, and then there is at least one copy.
    EXPECT_TRUE(copies.empty()) << file << " holds its own copy of " << copies.size() << " of the core's definitions, "
                                << copies.front();
  }
}

TEST(CliModules, TheSoundModuleReportsThroughThePresenterInstalledInTheCore) {
  void* sound = dlopen((buildDir() + "/fonivar-sound.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(sound, nullptr) << dlerror();
  auto suono = reinterpret_cast<const ModuloSuono* (*)()>(dlsym(sound, "fonivar_sound_module"));
  // The core as the module sees it, where the program installs its presenters.
  auto installa = reinterpret_cast<MessagePresenter* (*)(MessagePresenter*)>(
      dlsym(sound, "_Z19setMessagePresenterP16MessagePresenter"));
  ASSERT_TRUE(suono && installa);
  RecordingPresenter presenter;
  MessagePresenter* previous = installa(&presenter);
  FluidSynthSource::Options options;
  options.stack = {"/nowhere.sf2"};
  std::vector<std::string> loaded = suono()->soundFonts(options);
  // The presenter is a local object, so the previous one goes back before any check or return;
  // otherwise the core would be left with a pointer to a dead object.
  installa(previous);
  EXPECT_EQ(loaded, std::vector<std::string>{});
  EXPECT_EQ(presenter.texts(), std::vector<std::string>{"Non esiste il SoundFont /nowhere.sf2"});
}

// The real module's bytes, with the change made to its program headers or
// its dynamic section (as the file holds it).
Bytes damagedModule(const std::function<void(Bytes&, ElfW(Phdr)&, ElfW(Dyn)*, size_t)>& damage) {
  std::ifstream f(buildDir() + "/fonivar-sound.so", std::ios::binary);
  Bytes b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  ElfW(Ehdr) ehdr;
  std::memcpy(&ehdr, b.data(), sizeof ehdr);
  for (unsigned i = 0; i < ehdr.e_phnum; ++i) {
    // The ELF header is a copy, but this pointer and the section's lie inside b, so that damage
    // edits the bytes returned. A damage function must not resize b, which would leave them
    // dangling.
    auto* p = reinterpret_cast<ElfW(Phdr)*>(b.data() + ehdr.e_phoff + i * sizeof(ElfW(Phdr)));
    if (p->p_type != PT_DYNAMIC) continue;
    damage(b, *p, reinterpret_cast<ElfW(Dyn)*>(b.data() + p->p_offset), p->p_filesz / sizeof(ElfW(Dyn)));
    return b;
  }
  ADD_FAILURE() << "the module has no dynamic section";
  return b;
}

// Sets the value of the first entry tagged tag.
void setEntry(ElfW(Dyn)* d, size_t n, ElfW(Sxword) tag, uint64_t value) {
  for (size_t i = 0; i < n; ++i)
    if (d[i].d_tag == tag) {
      d[i].d_un.d_val = value;
      return;
    }
  ADD_FAILURE() << "no entry " << tag;
}

TEST(CliModules, AModuleWithADamagedDynamicSectionIsRefusedBeforeItIsLoaded) {
  // An address far outside the module's own segments, so anything that followed it would read
  // memory that is not the module's.
  const uint64_t far = 0x7fff00000000;
  using Damage = std::function<void(Bytes&, ElfW(Phdr)&, ElfW(Dyn)*, size_t)>;
  struct Case {
    const char* name;
    Damage damage;
  } cases[] = {
      {"section-address", [&](Bytes&, ElfW(Phdr)& p, ElfW(Dyn)*, size_t) { p.p_vaddr = far; }},
      {"section-past-the-file", [](Bytes& b, ElfW(Phdr)& p, ElfW(Dyn)*, size_t) { p.p_offset = b.size() + 4096; }},
      {"section-past-its-segment", [](Bytes&, ElfW(Phdr)& p, ElfW(Dyn)*, size_t) { p.p_memsz = uint64_t(1) << 32; }},
      {"string-table", [&](Bytes&, ElfW(Phdr)&, ElfW(Dyn)* d, size_t n) { setEntry(d, n, DT_STRTAB, far); }},
      {"symbol-table", [&](Bytes&, ElfW(Phdr)&, ElfW(Dyn)* d, size_t n) { setEntry(d, n, DT_SYMTAB, far); }},
      {"needed-name", [](Bytes&, ElfW(Phdr)&, ElfW(Dyn)* d, size_t n) { setEntry(d, n, DT_NEEDED, 0x7fffffff); }},
      {"no-end", [](Bytes&, ElfW(Phdr)&, ElfW(Dyn)* d, size_t n) {
         // The section can end in several DT_NULL entries, and one left in place would still stop
         // a walk through it, so they are all retagged.
         for (size_t i = 0; i < n; ++i)
           if (d[i].d_tag == DT_NULL) d[i].d_tag = DT_DEBUG;
       }},
  };
  for (const Case& c : cases) {
    std::string dir = folderWith(std::string("dynamic-") + c.name);
    writeTempFile(std::string("dynamic-") + c.name + "/fonivar-sound.so", damagedModule(c.damage));
    Esito r = runIn("timeout 20 " + dir + "/fonivar-cli", "render '" + aSong() + "' '" + dir + "/x.wav'");
    EXPECT_EQ(r.status, 1) << c.name << ": " << r.err;
    // The whole text is compared, so the dynamic loader's own complaint would not pass for the
    // program's check. A hang would show as timeout's status 124, and a crash as some status other
    // than 1.
    EXPECT_EQ(r.err, "fonivar-cli: cannot load " + dir + "/fonivar-sound.so: not a whole shared object\n") << c.name;
  }
  // The same file undamaged loads.
  std::string dir = folderWith("dynamic-whole");
  // The control for the cases above: with a damage that does nothing, the same reading and
  // rewriting gives a module that works, so the refusals come from the damage.
  writeTempFile("dynamic-whole/fonivar-sound.so", damagedModule([](Bytes&, ElfW(Phdr)&, ElfW(Dyn)*, size_t) {}));
  Esito r = runIn("timeout 20 " + dir + "/fonivar-cli", "render '" + aSong() + "' '" + dir + "/x.wav' --device 0");
  EXPECT_EQ(r.status, 0) << r.err;
}

TEST(CliModules, AModuleThatIsAFifoIsRefusedAtOnce) {
  std::string dir = folderWith("fifo");
  // Opening a FIFO for reading normally blocks until a writer comes, and none does here. The
  // program has to find out what kind of file it is without waiting, or timeout ends it with 124
  // instead of 1.
  ASSERT_EQ(mkfifo((dir + "/fonivar-sound.so").c_str(), 0600), 0);
  Esito r = runIn("timeout 20 " + dir + "/fonivar-cli", "render '" + aSong() + "' '" + dir + "/x.wav'");
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.err, "fonivar-cli: cannot load " + dir + "/fonivar-sound.so: not a regular file\n");
}
}  // namespace
