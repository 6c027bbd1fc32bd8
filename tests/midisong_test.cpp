/*
 * Builds Standard MIDI Files byte by byte, writes them to temporary files and loads them as songs,
 * then checks what the load leaves behind: an outcome flag, the messages shown, the stored events,
 * the tempo table and the kept system-exclusive messages. Most tests go through one helper that
 * loads in its constructor, so a test has only to build bytes and compare the result. Expected
 * events are written as text lines of tick in decimal and bytes in hex. Failure and tempo tables
 * run as parameterized suites, and the last test loads real files from disk. The stop request is
 * process-wide state, so the test that raises it must also clear it.
 */
#include "song/midisong.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <csignal>
#include <dirent.h>

#include "platform/arresto.h"
#include "platform/midi_outputs.h"
#include "support/recording_interfaccia.h"
#include "support/recording_presenter.h"
#include "support/store_lines.h"
#include "support/test_files.h"
#include "support/test_song.h"

namespace {
using Texts = std::vector<std::string>;

// The leading 0x00 is the delta time, so appending this to a body adds no ticks. The body before
// it must end on a whole event, or these bytes would be read as that event's arguments.
const Bytes kEot = {0x00, 0xFF, 0x2F, 0x00};

// Runs one load in the constructor and keeps the outcome for the test to inspect. The song is
// given a pointer to bridge, and members are destroyed in reverse order of declaration, so song
// must stay declared after bridge and boxes to go away before them.
struct Loaded {
  RecordingPresenter boxes;
  RecordingInterfaccia bridge;
  // Starts at a value that no test expects, so a load that forgets to set the flag fails both the
  // checks for 0 and those for -2.
  int8_t errore = 99;
  std::unique_ptr<TestSong> song;
  Texts messages;

  explicit Loaded(const Bytes& file) {
    // The counter is shared by every Loaded in the process, so two songs alive in the same test,
    // such as a wrapped and a plain one, get different file names.
    static int n = 0;
    std::string path = writeTempFile("song" + std::to_string(n++) + ".mid", file);
    song = std::make_unique<TestSong>(path.c_str(), errore, &bridge);
    // A copy taken straight after the load, so boxes shown by later calls on the song cannot slip
    // into the comparison with the expected chain.
    messages = boxes.texts();
  }

  // A song without a store gives an empty list instead of a null dereference, so an empty result
  // alone does not tell a missing store from an empty one.
  Texts events(size_t capacity = 80) { return song->Eventi ? storeLines(*song->Eventi, capacity) : Texts{}; }
};

Bytes oneTrack(const Bytes& body, int division = 96) { return smf(0, division, {cat({body, kEot})}); }

// ---- Failures: each row gives its chain of messages.

struct FailureCase {
  // Also becomes the test's name through the generator at the end of the table, so it must be
  // unique there and hold only letters, digits and underscores.
  const char* name;
  Bytes file;
  // In the order shown: the innermost cause first, then the step that was under way, then the
  // header or track message that closes the chain.
  Texts messages;
};

// Works only while body is shorter than the 100 bytes declared. The loader then still expects data
// when the file ends; with a longer body the track could end by its length instead.
Bytes truncatedTrack(const Bytes& body) {
  // Declares more bytes than the file holds.
  return cat({header(0, 1, 96), {'M', 'T', 'r', 'k'}, be32(100), body});
}

// Each event comes one tick after the last and sets 0x07A120 = 500000 microseconds per quarter, so
// the changes sit at ticks 1 to n.
Bytes manyTempos(int n) {
  Bytes body;
  for (int i = 0; i < n; ++i) body.insert(body.end(), {0x01, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20});
  return oneTrack(body);
}

const char* kTrack = "Errore nella lettura di una traccia";
const char* kHeader = "Errore nella lettura dell'Header";
const char* kEof = "Fine File Prematura";

class LoadFailures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(LoadFailures, ShowTheirChainAndSetTheFlag) {
  Loaded l(GetParam().file);
  EXPECT_EQ(l.errore, -2);
  EXPECT_EQ(l.messages, GetParam().messages);
}

// A file that ends inside a chunk tag gives just the closing message, while one that ends later
// adds the premature-end message in front. In ends_inside_delta, 0x81 has its top bit set, so
// another delta byte is due. In the last row the declared 4 bytes are used up by 00 90 3C 40, so
// the second track's tag is looked for at 00 FF 2F 00 and not found.
INSTANTIATE_TEST_SUITE_P(
    Table, LoadFailures,
    ::testing::Values(
        FailureCase{"empty_file", {}, {kHeader}},
        FailureCase{"ends_inside_MThd", {'M', 'T', 'h'}, {kHeader}},
        FailureCase{"not_MThd", {'R', 'I', 'F', 'F', 0, 0, 0, 0}, {"Si aspettavano i caratteri MThd", kHeader}},
        FailureCase{"ends_inside_header", {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0}, {kEof, kHeader}},
        FailureCase{"ends_inside_header_padding", cat({{'M', 'T', 'h', 'd'}, be32(8), be16(1), be16(1), be16(96), {0}}),
                    {kEof, kHeader}},
        FailureCase{"format_2", header(2, 1, 96), {"Il formato 2 del Midi File non è supportato", kHeader}},
        FailureCase{"other_chunk_where_track_due", cat({header(1, 1, 96), {'X', 'F', 'I', 'R'}, be32(0)}),
                    {"Si aspettavano i caratteri MTrk", kTrack}},
        FailureCase{"ends_inside_track_tag", cat({header(1, 1, 96), {'M', 'T'}}), {kTrack}},
        FailureCase{"ends_inside_track_length", cat({header(1, 1, 96), {'M', 'T', 'r', 'k', 0, 0}}),
                    {kEof, "Errore nella lettura della variabile AncoraDaLeggere", kTrack}},
        FailureCase{"ends_inside_delta", truncatedTrack({0x81}), {kEof, "Errore nella lettura del DeltaTime", kTrack}},
        FailureCase{"ends_where_status_due", truncatedTrack({0x00}),
                    {kEof, "Errore nella lettura dello Status Byte", kTrack}},
        FailureCase{"data_byte_without_running_status", oneTrack({0x00, 0x3C, 0x40}), {"Running Status inaspettato", kTrack}},
        FailureCase{"ends_inside_first_argument", truncatedTrack({0x00, 0x90}),
                    {kEof, "Errore nella lettura del primo argomento", kTrack}},
        FailureCase{"ends_inside_second_argument", truncatedTrack({0x00, 0x90, 0x3C}),
                    {kEof, "Errore nella lettura del secondo argomento", kTrack}},
        FailureCase{"sysex_length_unreadable", truncatedTrack({0x00, 0xF0}),
                    {kEof, "Errore nella lettura della lunghezza del system exclusive", kTrack}},
        FailureCase{"sysex_byte_unreadable", truncatedTrack({0x00, 0xF0, 0x05, 0x7E}),
                    {kEof, "Errore nella lettura di un carattere Sysex", kTrack}},
        FailureCase{"continuation_length_unreadable", truncatedTrack({0x00, 0xF7}),
                    {kEof, "Errore nella lunghezza di Sysex Continuation", kTrack}},
        FailureCase{"continuation_byte_unreadable", truncatedTrack({0x00, 0xF7, 0x02, 0x01}),
                    {kEof, "Errore nella lettura di un carattere Sysex Continuation", kTrack}},
        FailureCase{"meta_type_unreadable", truncatedTrack({0x00, 0xFF}),
                    {kEof, "Errore nella lettura del tipo Meta Event", kTrack}},
        FailureCase{"meta_length_unreadable", truncatedTrack({0x00, 0xFF, 0x01}),
                    {kEof, "Errore nella lettura della lunghezza del Meta Event", kTrack}},
        FailureCase{"meta_byte_unreadable", truncatedTrack({0x00, 0xFF, 0x01, 0x04, 'a'}),
                    {kEof, "Errore nella lettura di un carattere di un messaggio", kTrack}},
        FailureCase{"data_byte_after_meta", oneTrack({0x00, 0xFF, 0x01, 0x01, 'a', 0x00, 0x3C}),
                    {"unexpected byte: 0x3c", kTrack}},
        FailureCase{"timing_clock_as_status", oneTrack({0x00, 0xF8}), {"unexpected byte: 0xf8", kTrack}},
        FailureCase{"song_position_as_status", oneTrack({0x00, 0xF2, 0x00, 0x00}), {"unexpected byte: 0xf2", kTrack}},
        FailureCase{"data_byte_after_sysex", oneTrack({0x00, 0xF0, 0x01, 0xF7, 0x00, 0x10}),
                    {"unexpected byte: 0x10", kTrack}},
        FailureCase{"declared_length_shorter_than_content",
                    cat({header(1, 2, 96), {'M', 'T', 'r', 'k'}, be32(4), {0x00, 0x90, 0x3C, 0x40, 0x00, 0xFF, 0x2F, 0x00}}),
                    {"Si aspettavano i caratteri MTrk", kTrack}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MidiSongLoad, MissingFileLeavesASafeEmptySong) {
  RecordingPresenter boxes;
  int8_t errore = 0;
  // Constructed directly because Loaded would create the file first. The flag starts at 0, so
  // reading -2 afterwards proves that the constructor wrote it.
  TestSong song((tempDir() + "/missing.mid").c_str(), errore, nullptr);
  EXPECT_EQ(errore, -2);
  EXPECT_EQ(boxes.texts(), Texts{"Non esiste il file"});
  EXPECT_EQ(song.Eventi, nullptr);
  EXPECT_EQ(song.LeggiAllocate(), 0);
  EXPECT_STREQ(song.LeggiDurata(), "00:00");
}

// A stop request (a signal) ends a long load at the loader's next look, as a
// failure without messages: the file is not to blame. Without it the same
// file loads whole.
TEST(MidiSongLoad, AStopRequestEndsALongLoadSilently) {
  struct Case {
    const char* name;
    Bytes file;
    size_t events;  // when loaded whole
  };
  Bytes notes;  // 100000 events
  // Each pass adds a note on and its note off one tick later, 8 bytes for two events, so 50000
  // passes make the 100000 events.
  for (int i = 0; i < 50000; ++i) notes.insert(notes.end(), {0x00, 0x90, 0x3C, 0x40, 0x01, 0x80, 0x3C, 0x00});
  // A text of 4 MB, too long to keep, read through; then one note.
  Bytes longText = cat({{0x00, 0xFF, 0x01}, vlq(4u << 20)});
  // Adds exactly as many bytes as the length field written before them declares. With any other
  // count the note after the text would be read from the wrong place.
  longText.resize(longText.size() + (4u << 20), 'x');
  const Case cases[] = {
      {"many events", oneTrack(notes), 100000},
      {"a long payload", oneTrack(cat({longText, {0x00, 0x90, 0x3C, 0x40, 0x01, 0x80, 0x3C, 0x00}})), 2},
  };
  for (const Case& c : cases) {
    // The request is raised before the load starts and stays up until azzeraArresto. That call
    // must come before the second load, which would otherwise be stopped too, as would loads in
    // later tests.
    richiediArresto(SIGTERM);
    Loaded stopped(c.file);
    azzeraArresto();
    EXPECT_EQ(stopped.errore, -2) << c.name;
    EXPECT_EQ(stopped.messages, Texts{}) << c.name;
    // Less than the whole count, not zero: how much was stored before the loader looked is left
    // open.
    EXPECT_LT(stopped.events(200000).size(), c.events) << c.name;
    Loaded whole(c.file);
    EXPECT_EQ(whole.errore, 0) << c.name;
    EXPECT_EQ(whole.events(200000).size(), c.events) << c.name;
  }
}

TEST(MidiSongLoad, PartialSongKeepsWhatWasReadBeforeTheFailure) {
  // A note at tick 0, a tempo at tick 16, then a delta of 0x20 and a status 0x80 whose first
  // argument is missing. The tempo is kept, and TickMassimo is 16 + 32 = 48 = 0x30, so the delta
  // of the event that failed is counted as well.
  Loaded l(truncatedTrack({0x00, 0x90, 0x3C, 0x40, 0x10, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x20, 0x80}));
  EXPECT_EQ(l.errore, -2);
  EXPECT_EQ(l.events(), Texts{"0 90 3c 40"});
  EXPECT_EQ(l.song->NumTempi, 1);
  EXPECT_EQ(l.song->TickMassimo, 0x30);
}

TEST(MidiSongLoad, ASongPastTwoHundredFiftyFiveZonesLoadsWhole) {
  // 800,000 messages one tick apart, each with its time entry: about 18 MB of
  // store, past what an 8-bit zone number names. Notes on and off in turn, on
  // all 16 channels.
  const int32_t n = 800000;
  Bytes body;
  body.reserve(size_t(n) * 4 + 8);
  // Messages 2k and 2k+1 share channel and note, the first with velocity 100 and the second with
  // 0, which makes an on and off pair. Every message repeats its status byte, hence 4 bytes each
  // in the reserve above.
  for (int32_t i = 0; i < n; ++i)
    body.insert(body.end(), {0x01, uint8_t(0x90 | (i / 2) % 16), uint8_t(i / 2 % 128), uint8_t(i % 2 ? 0 : 100)});
  Loaded l(oneTrack(body));
  EXPECT_EQ(l.errore, 0);
  // The streamed part is evaluated only when the check fails, that is when messages is not empty,
  // so front() is never called on an empty list.
  EXPECT_TRUE(l.messages.empty()) << l.messages.front();
  EXPECT_GT(l.song->LeggiAllocate(), 255);
  // The first message is at tick 1 and the last at tick 800000; the End of Track adds a delta of
  // 0.
  EXPECT_EQ(l.song->TickMassimo, n + 0);
  Memoria& m = *l.song->Eventi;
  m.Rewind();
  int32_t tick, read = 0;
  uint8_t tipo, status, primo, secondo;
  char t[8];
  // Reads the store entry by entry instead of building 800000 lines. The assertions stop at the
  // first mismatch, since one wrong entry would make the following ones fail as well.
  while (m.LeggiNext(tick, tipo, status, primo, secondo, t, sizeof t)) {
    ASSERT_EQ(tick, read + 1);
    ASSERT_EQ(status, 0x90 | (read / 2) % 16) << read;
    ASSERT_EQ(primo, read / 2 % 128) << read;
    ASSERT_EQ(secondo, read % 2 ? 0 : 100) << read;
    ++read;
  }
  // The loop also ends if the store stops early, so this count is what proves that nothing is
  // missing at the end.
  EXPECT_EQ(read, n);
}

// ---- What is stored.

TEST(MidiSongLoad, FormatZeroAndOneGiveTheSameStore) {
  Bytes a = {0x00, 0x90, 0x3C, 0x40, 0x60, 0x80, 0x3C, 0x00};
  Bytes b = {0x30, 0x91, 0x40, 0x40, 0x60, 0x81, 0x40, 0x00};
  // Track a has events at ticks 0 and 96, track b at 48 and 144. Merged they are 0, 48, 96 and
  // 144, so the deltas here are 0, 48, 48 and 48.
  Bytes merged = {0x00, 0x90, 0x3C, 0x40, 0x30, 0x91, 0x40, 0x40, 0x30, 0x80, 0x3C, 0x00, 0x30, 0x81, 0x40, 0x00};
  Loaded f0(smf(0, 96, {cat({merged, kEot})}));
  Loaded f1(smf(1, 96, {cat({a, kEot}), cat({b, kEot})}));
  EXPECT_EQ(f0.errore, 0);
  EXPECT_EQ(f1.errore, 0);
  EXPECT_EQ(f0.events(), f1.events());
  EXPECT_EQ(f0.events().size(), 4u);
}

TEST(MidiSongLoad, HeaderFormsAndTrackCounts) {
  Bytes t = track(cat({{0x00, 0x90, 0x3C, 0x40}, kEot}));
  // A header length of 8 leaves two bytes after the three known fields; they must be skipped for
  // the track tag to be found.
  Bytes longHeader = cat({{'M', 'T', 'h', 'd'}, be32(8), be16(1), be16(1), be16(96), {0xAA, 0xBB}, t});
  Loaded l8(longHeader);
  EXPECT_EQ(l8.errore, 0);
  EXPECT_EQ(l8.events(), Texts{"0 90 3c 40"});

  Loaded f3(cat({header(3, 1, 96), t}));
  EXPECT_EQ(f3.errore, 0);
  EXPECT_EQ(f3.song->Formato, 3);

  // Three tracks are announced and two are there. A file that ends exactly where a chunk is due
  // ends the load without error, unlike one that ends inside the tag, as in ends_inside_track_tag.
  Loaded fewer(cat({header(1, 3, 96), t, t}));
  EXPECT_EQ(fewer.errore, 0);
  EXPECT_TRUE(fewer.messages.empty());
  EXPECT_EQ(fewer.events().size(), 2u);

  // The announced count is reached after two tracks, so the junk behind them is not read; if it
  // were, it would fail as a wrong tag.
  Loaded more(cat({header(1, 2, 96), t, t, {'J', 'U', 'N', 'K', 0xFF}}));
  EXPECT_EQ(more.errore, 0);
  EXPECT_EQ(more.events().size(), 2u);

  // With a count of 0 the track that follows is left unread, and that is still a success.
  Loaded none(cat({header(1, 0, 96), t}));
  EXPECT_EQ(none.errore, 0);
  EXPECT_TRUE(none.events().empty());
}

TEST(MidiSongLoad, RunningStatusAndNoteOnVelocityZero) {
  // After the first 0x90 the next two events carry only delta and data bytes. The last has
  // velocity 0 and is stored as 90 with 00, not turned into an 80.
  Loaded l(oneTrack({0x00, 0x90, 0x3C, 0x40, 0x00, 0x3E, 0x40, 0x10, 0x3C, 0x00}));
  EXPECT_EQ(l.errore, 0);
  EXPECT_EQ(l.events(), (Texts{"0 90 3c 40", "0 90 3e 40", "16 90 3c 00"}));
}

TEST(MidiSongLoad, EveryChannelKindIsStoredWithItsBytes) {
  Loaded l(oneTrack({0x00, 0xA3, 0x3C, 0x22, 0x00, 0xB4, 0x07, 0x64, 0x00, 0xC2, 0x14, 0x00, 0xD5, 0x33,
                     0x00, 0xE6, 0x01, 0x40, 0x00, 0x8F, 0x3C, 0x10}));
  EXPECT_EQ(l.errore, 0);
  // Program change and channel pressure have one argument, and their second byte is stored as 00.
  // The lines are in store order, not file order: 8f is read after e6 yet stands before it at the
  // same tick.
  EXPECT_EQ(l.events(), (Texts{"0 a3 3c 22", "0 b4 07 64", "0 c2 14 00", "0 d5 33 00", "0 8f 3c 10", "0 e6 01 40"}));
  // The program change is also reported to the bridge during the load: channel 2, program 0x14 =
  // 20.
  EXPECT_EQ(l.bridge.calls, Texts{"program 2 20"});
}

TEST(MidiSongLoad, SysexAndNonTextMetasLeaveNothing) {
  // The metas 0x58 and 0x59 carry no text and leave no entry; 0x05, 0x06 and 0x03 are kept as
  // text, and the type is not part of the line. The last text is cut at its zero byte, so only its
  // first letter remains.
  Loaded l(oneTrack({0x00, 0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7, 0x00, 0xF7, 0x02, 0x01, 0xF7,
                     0x00, 0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08, 0x00, 0xFF, 0x59, 0x02, 0x00, 0x00,
                     0x00, 0xFF, 0x05, 0x03, 'l', 'a', 'a', 0x00, 0xFF, 0x06, 0x02, 'm', 'k', 0x00, 0xFF,
                     0x03, 0x04, 'a', 0x00, 'b', 'c'}));
  EXPECT_EQ(l.errore, 0);
  // Texts at the tick of a data entry each go directly after it.
  EXPECT_EQ(l.events(), (Texts{"0 text a", "0 text mk", "0 text laa"}));
}

TEST(MidiSongLoad, ZeroLengthTextIsStoredOnlyAfterAnEarlierPayload) {
  Loaded first(oneTrack({0x00, 0xFF, 0x01, 0x00, 0x00, 0x90, 0x3C, 0x40}));
  EXPECT_EQ(first.events(), Texts{"0 90 3c 40"});
  Loaded later(oneTrack({0x00, 0xFF, 0x01, 0x01, 'a', 0x05, 0xFF, 0x01, 0x00}));
  // The second line ends in a space with nothing after it: the empty text is stored as empty and
  // does not repeat the earlier one.
  EXPECT_EQ(later.events(), (Texts{"0 text a", "5 text "}));
}

TEST(MidiSongLoad, TrackEndsWhenItsDeclaredLengthIsConsumed) {
  // No End of Track event; the next track follows at once.
  Bytes t1 = track({0x00, 0x90, 0x3C, 0x40});
  Bytes t2 = track(cat({{0x05, 0x91, 0x3C, 0x40}, kEot}));
  Loaded l(cat({header(1, 2, 96), t1, t2}));
  EXPECT_EQ(l.errore, 0);
  EXPECT_EQ(l.events(), (Texts{"0 90 3c 40", "5 91 3c 40"}));
}

TEST(MidiSongLoad, TickMassimoCountsTheEndOfTrackDelta) {
  // The End of Track delta 0x81 0x00 is 1 * 128 + 0 = 128, so this track ends at 16 + 128 = 144.
  // The second track ends at 0x50 = 80, and the larger value must survive it.
  Bytes t1 = track({0x10, 0x90, 0x3C, 0x40, 0x81, 0x00, 0xFF, 0x2F, 0x00});
  Bytes t2 = track({0x50, 0x90, 0x3C, 0x40, 0x00, 0xFF, 0x2F, 0x00});
  Loaded l(cat({header(1, 2, 96), t1, t2}));
  EXPECT_EQ(l.song->TickMassimo, 0x10 + 128);
}

TEST(MidiSongLoad, ConductorTextsThenATrackOnTheirTickLoad) {
  Bytes conductor = cat({{0x00, 0xFF, 0x03, 0x01, 'T', 0x60, 0xFF, 0x06, 0x01, 'A', 0x00, 0xFF, 0x06, 0x01, 'B'}, kEot});
  Bytes music = cat({{0x60, 0x90, 0x3C, 0x40, 0x60, 0x80, 0x3C, 0x00}, kEot});
  Loaded l(smf(1, 96, {conductor, music}));
  EXPECT_EQ(l.errore, 0);
  EXPECT_TRUE(l.messages.empty());
  // The conductor track puts A and B at tick 96 before the second track is read, yet the note of
  // the second track is stored ahead of them at that tick.
  EXPECT_EQ(l.events(), (Texts{"0 text T", "96 90 3c 40", "96 text A", "96 text B", "192 80 3c 00"}));
}

TEST(MidiSongLoad, TextIsCutAtItsFirstNul) {
  Loaded l(oneTrack({0x00, 0xFF, 0x01, 0x05, 'a', 'b', 0x00, 'c', 'd'}));
  EXPECT_EQ(l.events(), Texts{"0 text ab"});
}

TEST(MidiSongLoad, PayloadsOf32768BytesOrMoreAreSkippedWhole) {
  Bytes big(40000, 'x');
  // Skipped still means consumed: the note after both long payloads is found only if exactly 40000
  // and 33000 bytes are passed over.
  Bytes body = cat({{0x00, 0xFF, 0x01}, vlq(40000), big, {0x00, 0xF0}, vlq(33000), Bytes(33000, 0x01),
                    {0x00, 0x90, 0x3C, 0x40}});
  Loaded l(oneTrack(body));
  EXPECT_EQ(l.errore, 0);
  EXPECT_TRUE(l.messages.empty());
  EXPECT_EQ(l.events(), Texts{"0 90 3c 40"});
  Bytes edge(32767, 'y');
  Loaded kept(oneTrack(cat({{0x00, 0xFF, 0x01}, vlq(32767), edge})));
  // 32767 is the longest payload kept. The capacity given here is larger than the text, which the
  // default of 80 is not.
  EXPECT_EQ(kept.events(100000), Texts{"0 text " + std::string(32767, 'y')});
}

// ---- System-exclusive messages: kept whole beside the store.

std::vector<std::string> sysexLines(const MidiSong& song) {
  std::vector<std::string> out;
  for (const Esclusivo& e : song.Esclusivi) {
    std::string l = std::to_string(e.tick);
    // Room for a space, two hex digits and the terminating zero, the most that one byte can print.
    char hex[4];
    for (uint8_t b : e.byte) {
      std::snprintf(hex, sizeof hex, " %02x", b);
      l += hex;
    }
    out.push_back(l);
  }
  return out;
}

TEST(MidiSongSysex, WholeMessagesAreKeptByTickInTheOrderRead) {
  // The length 5 counts the bytes after f0. The kept message puts f0 back in front, so it has 6
  // bytes.
  const Bytes gmOn = {0x00, 0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
  struct Case {
    const char* name;
    std::vector<Bytes> tracks;
    // A message made of packets has one line, at the tick of its f0: the packets at ticks 16, 21
    // and 26 give a single entry at 16, without the f7 that opens each later packet. Lines go by
    // tick, and at an equal tick by track order, as with 01 before 03 at 96.
    Texts kept;
  } cases[] = {
      {"gm_system_on", {cat({gmOn, {0x00, 0x90, 0x3C, 0x40}, kEot})}, {"0 f0 7e 7f 09 01 f7"}},
      {"in_packets",
       {cat({{0x10, 0xF0, 0x03, 0x43, 0x10, 0x4C, 0x05, 0xF7, 0x02, 0x00, 0x7E, 0x05, 0xF7, 0x02, 0x00, 0xF7}, kEot})},
       {"16 f0 43 10 4c 00 7e 00 f7"}},
      {"unfinished_is_dropped_at_the_next_f0",
       {cat({{0x00, 0xF0, 0x02, 0x41, 0x10, 0x00, 0xF0, 0x02, 0x42, 0xF7}, kEot})},
       {"0 f0 42 f7"}},
      {"unfinished_at_the_track_end_is_dropped", {cat({{0x00, 0xF0, 0x02, 0x41, 0x10}, kEot})}, {}},
      {"escape_without_a_message_is_not_kept", {cat({{0x00, 0xF7, 0x01, 0xFA}, kEot})}, {}},
      {"tracks_meeting_at_a_tick_keep_track_order",
       {cat({{0x60, 0xF0, 0x02, 0x01, 0xF7}, kEot}), cat({{0x00, 0xF0, 0x02, 0x02, 0xF7, 0x60, 0xF0, 0x02, 0x03, 0xF7}, kEot})},
       {"0 f0 02 f7", "96 f0 01 f7", "96 f0 03 f7"}},
  };
  for (const Case& c : cases) {
    // The table holds cases of one or two tracks: one is written as format 0, two as format 1. A
    // case with more would need this line changed, as only the first two are used.
    Loaded l(c.tracks.size() == 1 ? smf(0, 96, {c.tracks[0]}) : smf(1, 96, {c.tracks[0], c.tracks[1]}));
    EXPECT_EQ(l.errore, 0) << c.name;
    EXPECT_EQ(sysexLines(*l.song), c.kept) << c.name;
  }
}

TEST(MidiSongSysex, TheStoreIsAsItWasAndLongOrCutMessagesAreNotKept) {
  Bytes withSysex = oneTrack({0x00, 0xF0, 0x03, 0x7F, 0x7F, 0xF7, 0x00, 0x90, 0x3C, 0x40, 0x60, 0x80, 0x3C, 0x00});
  Bytes without = oneTrack({0x00, 0x90, 0x3C, 0x40, 0x60, 0x80, 0x3C, 0x00});
  Loaded a(withSysex), b(without);
  EXPECT_EQ(a.events(), b.events());
  // An equal count of allocated memory shows that the message takes no room in the event store; it
  // lives only in Esclusivi.
  EXPECT_EQ(a.song->LeggiAllocate(), b.song->LeggiAllocate());
  // 40000 bytes: skipped whole; a payload cut by the end of the file: the load fails and keeps nothing.
  Bytes big = cat({{0x00, 0xF0}, vlq(40000), Bytes(39999, 0x01), {0xF7}});
  Loaded longOne(oneTrack(big));
  EXPECT_EQ(longOne.errore, 0);
  EXPECT_TRUE(longOne.song->Esclusivi.empty());
  Loaded cut(truncatedTrack({0x00, 0xF0, 0x05, 0x7E, 0x7F}));
  EXPECT_NE(cut.errore, 0);
  EXPECT_TRUE(cut.song->Esclusivi.empty());
}

// A message in f0 and f7 packets is kept whole up to the longest the
// outputs take, and dropped whole beyond it; the next message still counts.
TEST(MidiSongSysex, MessagesInPacketsAreKeptUpToTheLongestAnOutputTakes) {
  // f0 with head bytes, then f7 packets of the given sizes, the last ending in f7.
  auto inPackets = [](size_t head, std::vector<size_t> packets) {
    // The head length leaves out f0, so the whole message has 1 + head + the sum of the packet
    // sizes: 1 + 20000 + 20000 = 40001 in the first case. Keep each part below 32768 bytes,
    // because longer payloads are skipped on their own account.
    Bytes b = cat({{0x00, 0xF0}, vlq(uint32_t(head)), Bytes(head, 0x11)});
    for (size_t i = 0; i < packets.size(); ++i) {
      Bytes p(packets[i], 0x22);
      // Only the last packet ends in f7, which is what completes the message. A packet size of 0
      // here would make back() undefined.
      if (i + 1 == packets.size()) p.back() = 0xF7;
      b = cat({b, {0x00, 0xF7}, vlq(uint32_t(p.size())), p});
    }
    return b;
  };
  const Bytes small = {0x00, 0xF0, 0x02, 0x33, 0xF7};
  // The border case adds up to 1 + 30000 + 30000 + (most - 60001) = most, and the next case has
  // one byte more. The short message of 3 bytes that follows shows that a dropped message does not
  // take the next one with it.
  const size_t most = MidiOutputs::kMaxLongMsg;
  struct Case {
    const char* name;
    Bytes track;
    std::vector<size_t> kept;  // the sizes of the messages kept
  } cases[] = {
      {"40001 bytes", cat({inPackets(20000, {20000}), small}), {40001, 3}},
      {"the longest", cat({inPackets(30000, {30000, most - 60001}), small}), {most, 3}},
      {"one byte more", cat({inPackets(30000, {30000, most - 60000}), small}), {3}},
      {"far more", cat({inPackets(30000, {30000, 30000, 30000}), small}), {3}},
  };
  for (const Case& c : cases) {
    Loaded l(oneTrack(c.track));
    EXPECT_EQ(l.errore, 0) << c.name;
    std::vector<size_t> kept;
    for (const Esclusivo& e : l.song->Esclusivi) kept.push_back(e.byte.size());
    EXPECT_EQ(kept, c.kept) << c.name;
  }
}

// ---- RIFF RMID files: the Standard MIDI File in the data chunk.

Bytes le32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }

Bytes riffChunk(const char* tag, const Bytes& body) {
  Bytes out = cat({Bytes(tag, tag + 4), le32(uint32_t(body.size())), body});
  // RIFF chunks start on even offsets. The pad byte is not counted in the chunk's own size but
  // does count in the size of the enclosing form.
  if (body.size() % 2) out.push_back(0);
  return out;
}

Bytes riff(const char* form, const Bytes& chunks) {
  // The form's size covers its 4-byte type and the chunks, not the 8 bytes of tag and size in
  // front.
  return cat({{'R', 'I', 'F', 'F'}, le32(uint32_t(chunks.size() + 4)), Bytes(form, form + 4), chunks});
}

// An odd-sized chunk before the data (so padding counts) and an INFO list after it.
Bytes rmid(const Bytes& smfBytes) {
  // The DISP body has 5 bytes, so the chunk takes 8 + 5 + 1 = 14. A reader that forgot the pad
  // byte would look for the data chunk one byte too early.
  return riff("RMID", cat({riffChunk("DISP", {1, 0, 0, 0, 'x'}), riffChunk("data", smfBytes),
                           riffChunk("LIST", {'I', 'N', 'F', 'O', 'I', 'N', 'A', 'M', 2, 0, 0, 0, 'a', 0})}));
}

TEST(MidiSongRmid, LoadsAsTheFileItWraps) {
  Bytes song = smf(1, 96,
                   {cat({{0x00, 0xFF, 0x03, 0x01, 'T', 0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}, kEot}),
                    cat({{0x00, 0xC0, 0x05, 0x00, 0x90, 0x3C, 0x40, 0x60, 0x80, 0x3C, 0x00}, kEot})});
  // Removes the End of Track and the last byte of the note off, so the track ends inside a second
  // argument. In the wrapped file more chunks follow, and the load must still stop at the end of
  // the data chunk to give the same messages as the plain one.
  Bytes truncated(song.begin(), song.end() - 5);
  struct Case {
    const char* name;
    Bytes file;
  } cases[] = {{"whole", song}, {"truncated_inside_a_track", truncated}, {"not_midi", {'h', 'e', 'l', 'l', 'o'}},
               {"empty", {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Loaded plain(c.file), wrapped(rmid(c.file));
    EXPECT_EQ(wrapped.errore, plain.errore);
    EXPECT_EQ(wrapped.messages, plain.messages);
    EXPECT_EQ(wrapped.events(), plain.events());
    EXPECT_EQ(wrapped.bridge.calls, plain.bridge.calls);
    EXPECT_EQ(wrapped.song->TickMassimo, plain.song->TickMassimo);
    EXPECT_EQ(wrapped.song->NumTempi, plain.song->NumTempi);
    EXPECT_EQ(wrapped.song->LeggiAllocate(), plain.song->LeggiAllocate());
  }
}

TEST(MidiSongRmid, OtherRiffFilesFailAsANonMidiFileDoes) {
  Bytes song = oneTrack({0x00, 0x90, 0x3C, 0x40});
  // The same chain as for a file that merely starts with RIFF: a container without a usable song
  // is reported as not being MIDI.
  Texts notMidi = {"Si aspettavano i caratteri MThd", "Errore nella lettura dell'Header"};
  struct Case {
    const char* name;
    Bytes file;
  } cases[] = {{"wave_form", riff("WAVE", riffChunk("data", song))},
               {"rmid_without_data", riff("RMID", riffChunk("LIST", {'I', 'N', 'F', 'O'}))},
               {"rmid_header_only", {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'R', 'M', 'I', 'D'}}};
  for (const Case& c : cases) {
    Loaded l(c.file);
    EXPECT_NE(l.errore, 0) << c.name;
    EXPECT_EQ(l.messages, notMidi) << c.name;
  }
}

TEST(MidiSongRmid, ADataChunkLongerThanTheFileReadsWhatIsThere) {
  Bytes song = oneTrack({0x00, 0x90, 0x3C, 0x40, 0x60, 0x80, 0x3C, 0x00});
  // Built by hand because riffChunk writes the true size. The data starts at offset 20, and 20 +
  // 0xFFFFFFF0 wraps to 4 in 32 bits, so an end computed that way would fall before the data.
  Bytes file = riff("RMID", cat({{'d', 'a', 't', 'a'}, le32(0xFFFFFFF0u), song}));
  Loaded wrapped(file), plain(song);
  EXPECT_EQ(wrapped.errore, 0);
  EXPECT_EQ(wrapped.events(), plain.events());
}

// ---- Tempo table.

TEST(MidiSongTempo, TempoEventAppendsAtTheCurrentTick) {
  // The delta 0x83 0x60 is 3 * 128 + 96 = 480 ticks, one quarter at this division, and 0x03D090 is
  // 250000. Up to there the default of 500000 holds, which gives 0.5 seconds.
  Loaded l(oneTrack({0x00, 0x90, 0x3C, 0x40, 0x83, 0x60, 0xFF, 0x51, 0x03, 0x03, 0xD0, 0x90}, 480));
  ASSERT_EQ(l.song->NumTempi, 1);
  EXPECT_EQ(l.song->Tempi[1], 250000);
  EXPECT_EQ(l.song->TickTempi[1], 480);
  EXPECT_FLOAT_EQ(l.song->SecondiTempi[1], 0.5f);
  // Entry 0 is the tempo in force before any change. NumTempi does not count it, so valid indexes
  // run from 0 to NumTempi inclusive.
  EXPECT_EQ(l.song->Tempi[0], 500000);
}

TEST(MidiSongTempo, FourHundredNinetyNineChangesLoad) {
  Loaded l(manyTempos(499));
  EXPECT_EQ(l.errore, 0);
  // Each of these changes sets the tempo already in force, and each still gets its own entry.
  EXPECT_EQ(l.song->NumTempi, 499);
}

// Tempo maps far past the old 499 changes: every change is kept in tick
// order, and each entry's seconds are its exact time rounded once (a sum
// rounded at every entry drifts further over thousands of them). In one
// track, and dealt out over three tracks, so read out of tick order.
struct ManyTemposCase {
  const char* name;
  int changes;
  int tracks;
};

class ManyTempos : public ::testing::TestWithParam<ManyTemposCase> {};

TEST_P(ManyTempos, AreAllKeptAtTheirExactSeconds) {
  const ManyTemposCase& c = GetParam();
  std::vector<std::vector<Timed>> tracks(size_t(c.tracks));
  // Index 0 stands for the default tempo at tick 0, so these two lists line up with the song's own
  // tables index by index.
  std::vector<int32_t> tempi = {500000};
  std::vector<uint32_t> ticks = {0};
  uint32_t seed = 3;
  for (int k = 0; k < c.changes; ++k) {
    // A fixed seed and unsigned wraparound give the same tempi on every run. The remainder is 0 to
    // 600000, so t lies between 300000 and 900000 and fits the three bytes of the event.
    seed = seed * 1103515245u + 12345u;
    int32_t t = 300000 + int32_t((seed >> 8) % 600001);
    uint32_t tick = 7u * uint32_t(k) + 3;
    tempi.push_back(t);
    ticks.push_back(tick);
    // Changes are dealt round the tracks in turn. With three tracks the first brings numbers 0, 3,
    // 6 and so on, so the loader meets later ticks before earlier ones and has to order them.
    tracks[size_t(k % c.tracks)].push_back({tick, {0xFF, 0x51, 0x03, uint8_t(t >> 16), uint8_t(t >> 8), uint8_t(t)}});
  }
  tracks[0].push_back({ticks.back() + 480, {0x90, 0x3C, 0x40}});
  Bytes file = header(1, c.tracks, 480);
  for (auto& tr : tracks) file = cat({file, track(timedTrack(tr))});
  Loaded l(file);
  EXPECT_EQ(l.errore, 0);
  EXPECT_TRUE(l.messages.empty());
  ASSERT_EQ(l.song->NumTempi, c.changes);
  double exact = 0, worst = 0;
  int wrong = 0;
  for (int k = 1; k <= c.changes; ++k) {
    // The stretch up to entry k runs at the tempo of entry k - 1. Ticks times microseconds per
    // quarter, divided by 480 ticks per quarter and by 1e6, gives seconds: 3 * 500000 / 480e6 =
    // 0.003125 for the first entry.
    exact += (double(ticks[size_t(k)]) - ticks[size_t(k - 1)]) * tempi[size_t(k - 1)] / 480e6;
    ASSERT_EQ(l.song->TickTempi[size_t(k)], int32_t(ticks[size_t(k)])) << k;
    ASSERT_EQ(l.song->Tempi[size_t(k)], tempi[size_t(k)]) << k;
    // Exact equality is meant: the stored float must be the double sum rounded once. Misses are
    // counted so that a drift shows up as one failure with its worst size, not as thousands.
    if (l.song->SecondiTempi[size_t(k)] != float(exact)) ++wrong;
    worst = std::max(worst, std::fabs(l.song->SecondiTempi[size_t(k)] - exact));
  }
  EXPECT_EQ(wrong, 0) << "entries off their exact seconds, by up to " << worst * 1e3 << " ms";
  double last = exact + 480.0 * tempi.back() / 480e6;
  // Asks for a time one quarter past the last change, using that change's index. The relative
  // tolerance is about one float epsilon, 2^-23.
  EXPECT_NEAR(l.song->TickToTempi(int32_t(ticks.back() + 480), c.changes), last, last * 1.2e-7);
}

INSTANTIATE_TEST_SUITE_P(Table, ManyTempos,
                         ::testing::Values(ManyTemposCase{"ten_thousand_in_one_track", 10000, 1},
                                           ManyTemposCase{"ten_thousand_over_three_tracks", 10000, 3},
                                           ManyTemposCase{"five_hundred", 500, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MidiSongTempo, ShortTempoEventIsIgnored) {
  // The text before it has the payload 07 A1 20, the bytes of a valid tempo. If the one-byte event
  // were read as three bytes over such leftovers, 09 A1 20 would pass for a tempo.
  Loaded l(oneTrack({0x00, 0xFF, 0x01, 0x03, 0x07, 0xA1, 0x20, 0x10, 0xFF, 0x51, 0x01, 0x09}));
  EXPECT_EQ(l.errore, 0);
  EXPECT_EQ(l.song->NumTempi, 0);
}

TEST(MidiSongTempo, ChangesFromALaterTrackAtEarlierTicksAreOrdered) {
  // Track 1: 250000 at tick 960; track 2: 1000000 at tick 480.
  Bytes t1 = cat({{0x87, 0x40, 0xFF, 0x51, 0x03, 0x03, 0xD0, 0x90}, kEot});
  Bytes t2 = cat({{0x83, 0x60, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40}, kEot});
  Loaded l(smf(1, 480, {t1, t2}));
  ASSERT_EQ(l.song->NumTempi, 2);
  EXPECT_EQ(l.song->TickTempi[1], 480);
  EXPECT_EQ(l.song->Tempi[1], 1000000);
  EXPECT_FLOAT_EQ(l.song->SecondiTempi[1], 0.5f);
  EXPECT_EQ(l.song->TickTempi[2], 960);
  EXPECT_EQ(l.song->Tempi[2], 250000);
  // Seconds must follow tick order, not reading order: 0.5 for the first 480 ticks at the default,
  // then 480 ticks at 1000000 add 1.0. This entry was read first, when only the default preceded
  // it.
  EXPECT_FLOAT_EQ(l.song->SecondiTempi[2], 1.5f);
}

TEST(MidiSongTempo, EqualTicksKeepFileOrder) {
  Bytes t1 = cat({{0x83, 0x60, 0xFF, 0x51, 0x03, 0x03, 0xD0, 0x90}, kEot});                     // 250000 @480
  // The second delta 0x83 0x50 is 3 * 128 + 80 = 464, and 16 + 464 = 480, the same tick as the
  // change in the first track. The first track's change must stay ahead, so the tempo in force
  // after tick 480 is 500000.
  Bytes t2 = cat({{0x10, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40, 0x83, 0x50, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}, kEot});
  Loaded l(smf(1, 480, {t1, t2}));  // 1000000 @16, 500000 @480
  ASSERT_EQ(l.song->NumTempi, 3);
  EXPECT_EQ(l.song->TickTempi[1], 16);
  EXPECT_EQ(l.song->Tempi[2], 250000);
  EXPECT_EQ(l.song->Tempi[3], 500000);
  EXPECT_EQ(l.song->TickTempi[3], 480);
}

struct DivisionCase {
  const char* name;
  int division;
};

class DegenerateDivisions : public ::testing::TestWithParam<DivisionCase> {};

TEST_P(DegenerateDivisions, GiveZeroTimesWithoutFaulting) {
  // A note from tick 0 to 960 with a tempo change at 480, so both the table's seconds and the
  // duration would normally divide by the ticks per quarter.
  Loaded l(oneTrack({0x00, 0x90, 0x3C, 0x40, 0x83, 0x60, 0xFF, 0x51, 0x03, 0x03, 0xD0, 0x90, 0x83, 0x60, 0x80, 0x3C,
                     0x00},
                    GetParam().division));
  EXPECT_EQ(l.errore, 0);
  EXPECT_EQ(l.song->TickToTempi(960, 1), 0.0f);
  EXPECT_STREQ(l.song->LeggiDurata(), "00:00");
}

// With the top bit set, a division holds a negative frame rate in its high byte and ticks per
// frame in its low byte. A low byte of 0 leaves no ticks per second, just as a plain 0 leaves none
// per quarter.
INSTANTIATE_TEST_SUITE_P(Table, DegenerateDivisions,
                         ::testing::Values(DivisionCase{"zero", 0}, DivisionCase{"smpte_zero_ticks", 0xE700},
                                           DivisionCase{"smpte_zero_ticks_most_negative", 0x8000}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Real files: the corpus and the songs of Debian's openttd-openmsx (when
// installed) load whole or with their chain, never crash, and every store
// built from them verifies.

TEST(MidiSongCorpus, EveryFileLoadsAndEveryStoreVerifies) {
  std::vector<std::string> files;
  std::vector<std::string> dirs = {FONIVAR_CORPUS_DIR, "/usr/share/games/openttd/baseset/openmsx"};
  // A stack of directories still to visit takes the place of recursion. Directories that cannot be
  // opened are passed over, so either root may be absent.
  while (!dirs.empty()) {
    std::string d = dirs.back();
    dirs.pop_back();
    DIR* dir = opendir(d.c_str());
    if (!dir) continue;
    while (dirent* e = readdir(dir)) {
      std::string name = e->d_name;
      // Without this the walk would go back into the same directory and its parent without end.
      if (name == "." || name == "..") continue;
      std::string path = d + "/" + name;
      if (e->d_type == DT_DIR)
        dirs.push_back(path);
      else if (name.size() > 4 && (name.substr(name.size() - 4) == ".mid" || name.substr(name.size() - 4) == ".kar"))
        files.push_back(path);
    }
    closedir(dir);
  }
  if (files.empty()) GTEST_SKIP() << "corpus not found at " << FONIVAR_CORPUS_DIR;
  int loaded = 0;
  for (const std::string& f : files) {
    RecordingPresenter boxes;
    int8_t errore = 0;
    TestSong song(f.c_str(), errore, nullptr);
    if (errore == 0) ++loaded;
    if (!song.Eventi) continue;
    // Drops the load's own messages, since a file may fail and still leave a store. The box
    // counted below is then the one from Verifica.
    boxes.clear();
    song.Eventi->Verifica();
    ASSERT_EQ(boxes.boxes.size(), 1u) << f << ": " << boxes.texts()[0];
    EXPECT_EQ(boxes.boxes[0].caption, "OK") << f;
    // A result of 0 from rfind with start position 0 means that the text begins with these words;
    // what follows them varies from file to file.
    EXPECT_EQ(boxes.boxes[0].text.rfind("Memoria ok, ", 0), 0u) << f;
  }
  // Guards against a loader that refuses nearly everything, which would leave the checks above
  // with little to look at. Single files may fail, so only more than half must load.
  EXPECT_GT(loaded, int(files.size()) / 2);
}
}  // namespace
