// The words of a song: karaoke text and lyric events laid out in lines and
// paragraphs, the "@" headers, and the syllable sung at a tick or a time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "song/parole.h"
#include "support/test_files.h"
#include "support/test_song.h"

namespace {

// The words as one string: "|" between lines, "||" before a paragraph.
std::string righe(const Parole& p) {
  std::string s;
  for (const RigaParole& r : p.righe) {
    // The first line is recognised by its address, so r has to stay a reference; a copy would
    // never match and would put a separator in front of the first line.
    if (&r != &p.righe.front()) s += r.paragrafo ? "||" : "|";
    // A line holds no text of its own, only a range of syllables: the index of its first and their
    // number.
    for (size_t i = r.prima; i < r.prima + r.quante; ++i) s += p.sillabe[i].testo;
  }
  return s;
}

// Uses a made-up tempo of 100 ticks a second, so tick 30 falls at 0.3 s, and no MIDI file is
// needed.
Parole daTesti(const std::vector<TestoLetto>& testi) {
  return Parole::Da(testi, [](int32_t tick) { return tick / 100.0f; });
}

TEST(Parole, LayoutOfKaraokeTextAndLyricEvents) {
  // Standard MIDI file meta event types: 0x01 is text, 0x03 a track name and 0x05 a lyric.
  constexpr uint8_t T = 0x01, N = 0x03, L = 0x05;
  // The rows fix how breaks combine. A break waits for the next syllable, so a lone "/" at tick 30
  // adds nothing but puts "d" of tick 40 on a new line. Adjacent breaks merge into the widest:
  // "/\\c" starts a paragraph. CR LF counts once, so "b\r\n" followed by "\r\nc" makes two line
  // ends, hence a blank line and a paragraph.
  struct Case {
    const char* nome;
    // Each entry is tick, meta type, track and text. The track matters because karaoke words come
    // from a single track, chosen by its name, as " words " in any case and with blanks around it,
    // or else by its "@" headers; lyric events are merged from all tracks.
    std::vector<TestoLetto> testi;
    // Expected text is UTF-8. An event that isn't valid UTF-8 as a whole is read one byte a
    // character: in "\r\xC3\xA8\r\xE9x" the \xE9 before "x" is invalid, so \xC3\xA8 becomes two
    // characters instead of one, and a lone \x80 becomes the euro sign.
    std::string righe;
  } cases[] = {
      {"kar: \\ and / start a paragraph and a line; the first is neither",
       {{0, T, 1, "@TTitolo"}, {0, T, 1, "\\Ma"}, {10, T, 1, "ry "}, {20, T, 1, "had"}, {30, T, 1, "/a "},
        {40, T, 1, "lamb"}, {50, T, 1, "\\Its "}, {60, T, 1, "fleece"}},
       "Mary had|a lamb||Its fleece"},
      {"kar: markers together and repeated make one break, the widest",
       {{0, T, 1, "@T"}, {0, T, 1, "a"}, {10, T, 1, "//b"}, {20, T, 1, "/\\c"}, {30, T, 1, "/"}, {40, T, 1, "d"}},
       "a|b||c|d"},
      {"lyric events: CR ends a line and LF a paragraph, also inside one event",
       {{0, L, 0, "One "}, {10, L, 0, "two\r"}, {20, L, 0, "three\n"}, {30, L, 0, "four\rfive"}},
       "One two|three||four|five"},
      {"CR LF is one line end; a blank line is a paragraph",
       {{0, L, 0, "a\r\nb\r\n"}, {10, L, 0, "\r\nc"}, {20, L, 0, "\r\rd\n\re"}}, "a|b||c||d||e"},
      {"lyric events take the .kar markers as well", {{0, L, 0, "/Lyrics"}, {5, L, 0, "\\More"}}, "Lyrics||More"},
      {"the words track is the one with @ headers; other texts are not words",
       {{0, N, 0, "Karaoke Test"}, {0, T, 0, "Testing Karaoke.\n"}, {0, N, 1, "Lyrics"},
        {0, T, 1, "@TMary"}, {0, T, 1, "\\Ma"}, {75, T, 1, "ry"}},
       "Mary"},
      {"a track named Words is the words track, even with the headers elsewhere",
       {{0, T, 0, "@KMIDI KARAOKE FILE"}, {0, T, 0, "(c) someone"}, {0, N, 2, " words "}, {0, T, 2, "la "},
        {10, T, 2, "/la"}},
       "la |la"},
      {"karaoke words win over lyric events of the same song",
       {{0, T, 1, "@TSong"}, {0, L, 1, "Lyr"}, {0, T, 1, "Kar"}, {10, L, 1, "ic"}, {10, T, 1, "aoke"}},
       "Karaoke"},
      {"without karaoke words: the lyric events, never texts, markers or names",
       {{0, T, 0, "a text"}, {0, 0x06, 0, "Verse"}, {0, N, 0, "Words?"}, {0, L, 0, "sung"}, {0, 0x02, 0, "(c)"}},
       "sung"},
      {"headers only: no words", {{0, T, 0, "@TTitle"}, {0, T, 0, "@IInfo"}}, ""},
      {"lyric events of several tracks merge in tick order",
       {{0, L, 1, "a"}, {20, L, 1, "c"}, {10, L, 2, "b"}, {20, L, 2, "d"}}, "abcd"},
      {"empty texts and bare markers add no syllable",
       {{0, L, 0, ""}, {5, L, 0, "/"}, {10, L, 0, "x"}, {20, L, 0, ""}, {30, L, 0, "\r"}, {40, L, 0, "y"}}, "x|y"},
      {"Latin-1 and UTF-8 syllables, each event decoded whole by itself; tabs are blanks",
       {{0, L, 0, "perch\xE9 "}, {10, L, 0, "citt\xC3\xA0\t"}, {20, L, 0, "\x80"}, {30, L, 0, "\r\xC3\xA8\r\xE9x"}},
       "perch\xC3\xA9 citt\xC3\xA0 \xE2\x82\xAC|\xC3\x83\xC2\xA8|\xC3\xA9x"},
  };
  for (const Case& c : cases) {
    const Parole p = daTesti(c.testi);
    EXPECT_EQ(righe(p), c.righe) << c.nome;
    EXPECT_EQ(p.vuote(), c.righe.empty()) << c.nome;
    // No line may be empty, which lets a caller use a line's first syllable without checking.
    for (const RigaParole& r : p.righe) EXPECT_GT(r.quante, 0u) << c.nome;
    if (!p.righe.empty()) {
      // Holds even when the first text opens with a paragraph marker, as "\\Ma" does.
      EXPECT_FALSE(p.righe.front().paragrafo) << c.nome;
    }
  }
}

// Only the first "@T" is the title; the second, "The Artist", joins the "@I" texts in the order of
// the events. Both kinds lose their two-character tag and any line end, while headers of other
// kinds are kept whole, "@" included.
TEST(Parole, HeadersAreTitleAndInformationNotWords) {
  const Parole p = daTesti({{0, 0x01, 1, "@KMIDI KARAOKE FILE"},
                            {0, 0x01, 1, "@V0100"},
                            {0, 0x01, 1, "@IFirst info\r\n"},
                            {0, 0x01, 1, "@TTitle: Caf\xE9"},
                            {0, 0x01, 1, "@TThe Artist"},
                            {0, 0x01, 1, "@LITAL"},
                            {0, 0x01, 1, "@ISecond"},
                            {0, 0x01, 1, "\\Hello"}});
  EXPECT_EQ(p.titolo, "Title: Caf\xC3\xA9");
  EXPECT_EQ(p.informazioni, (std::vector<std::string>{"First info", "The Artist", "Second"}));
  EXPECT_EQ(p.altre, (std::vector<std::string>{"@KMIDI KARAOKE FILE", "@V0100", "@LITAL"}));
  EXPECT_EQ(righe(p), "Hello");
}

TEST(Parole, SyllableAndLineAtATickOrATime) {
  // Two syllables share tick 20; the second line starts at tick 30.
  const Parole p = daTesti({{10, 0x05, 0, "a"}, {20, 0x05, 0, "b"}, {20, 0x05, 0, "c"}, {30, 0x05, 0, "/d"}});
  struct Case {
    int32_t tick;
    int sillaba, riga;
  } cases[] = {{0, -1, -1}, {9, -1, -1}, {10, 0, 0}, {19, 0, 0}, {20, 2, 0}, {29, 2, 0}, {30, 3, 1}, {1 << 30, 3, 1}};
  // The expected syllable is the last one starting at or before the tick, so at tick 20 it is 2
  // ("c") and not 1 ("b"), and it lasts until the next begins: 29 still gives 2. Before the first
  // syllable the index is -1, which RigaDi passes on as line -1.
  for (const Case& c : cases) {
    EXPECT_EQ(p.SillabaAlTick(c.tick), c.sillaba) << c.tick;
    // Divides exactly as daTesti does, so a time on a syllable's start equals the stored float and
    // the boundary rows don't suffer from rounding.
    EXPECT_EQ(p.SillabaAlSecondo(c.tick / 100.0f), c.sillaba) << c.tick;
    EXPECT_EQ(p.RigaDi(c.sillaba), c.riga) << c.tick;
  }
  EXPECT_EQ(Parole().SillabaAlTick(100), -1);
  // Index 0 doesn't exist when there are no words, and gives -1 like any position before the first
  // syllable.
  EXPECT_EQ(Parole().RigaDi(0), -1);
}

// Builds a meta event without its delta time: 0xFF, the type, the length and the text. The length
// is a variable-length quantity, so texts over 127 bytes are encoded correctly too.
Bytes meta(uint8_t tipo, const std::string& testo) {
  Bytes b{0xFF, tipo};
  Bytes n = vlq(uint32_t(testo.size()));
  b.insert(b.end(), n.begin(), n.end());
  b.insert(b.end(), testo.begin(), testo.end());
  return b;
}

TEST(Parole, ALoadedKarWithLyricEventsTooTakesTheWordsTrackAtTheTempoMapsTimes) {
  // 480 ticks a quarter; 120 bpm until tick 960 (1 s), then 60 bpm.
  const Bytes conduttore = timedTrack({{0, meta(0x03, "Song")},
                                       {0, meta(0x01, "@TTitolo")},
                                       {0, {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}},
                                       {960, {0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40}}});
  // The lyric event must not appear in the result, since a words track takes precedence.
  const Bytes lirica = timedTrack({{0, meta(0x05, "ignored")}, {480, {0x90, 60, 100}}, {960, {0x80, 60, 0}}});
  const Bytes parole = timedTrack({{0, meta(0x03, "Words")},
                                   {0, meta(0x01, "@IInfo")},
                                   {480, meta(0x01, "\\Can")},
                                   {960, meta(0x01, "zo")},
                                   {1440, meta(0x01, "/ne")}});
  const std::string path = writeTempFile("parole_kar.mid", smf(1, 480, {conduttore, lirica, parole}));
  int8_t errore = 0;
  TestSong song(path.c_str(), errore, nullptr);
  ASSERT_EQ(errore, 0);
  const Parole p = song.LeggiParole();
  EXPECT_EQ(p.titolo, "Titolo");
  EXPECT_EQ(p.informazioni, std::vector<std::string>{"Info"});
  EXPECT_EQ(righe(p), "Canzo|ne");
  // Fatal, because the loop below indexes three syllables.
  ASSERT_EQ(p.sillabe.size(), 3u);
  // Tempo 0x07A120 is 500000 microseconds a quarter, so ticks 480 and 960 fall at 0.5 s and 1 s.
  // From there 0x0F4240 makes a quarter last one second, and tick 1440, one quarter later, falls
  // at 2 s rather than 1.5 s.
  const float secondi[] = {0.5f, 1.0f, 2.0f};
  const int32_t tick[] = {480, 960, 1440};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(p.sillabe[i].tick, tick[i]);
    EXPECT_FLOAT_EQ(p.sillabe[i].secondi, secondi[i]) << i;
  }
  // Just before "ne" starts at 2 s, "zo" is still the syllable being sung.
  EXPECT_EQ(p.SillabaAlSecondo(1.99f), 1);
}

TEST(Parole, TheCorpusKaraokeAndLyricFiles) {
  // The directory is a macro that has to be defined when compiling, and the files are read from
  // there at run time.
  const std::string corpus = FONIVAR_CORPUS_DIR;
  struct Case {
    std::string file;
    std::string titolo, righe;
    size_t sillabe;
  } cases[] = {
      {"/test-midi-files/test-karaoke-kar.mid", "Mary Was A Little Lame",
       "Mary was a little lame,|Little lame,|Little lame,|Mary was a little lame,|A little lame was she!", 26},
      {"/midi-unit-test-cases/track-events/system-common/meta/text/twelve-whole-note-lyrics.mid", "",
       "OneTwoThreeFourFiveSixSevenEightNineTenElevenTwelve", 12},
      {"/midi-unit-test-cases/track-events/system-common/meta/0xFF05-LyricsText.mid", "", "Lyrics", 1},
  };
  for (const Case& c : cases) {
    int8_t errore = 0;
    TestSong song((corpus + c.file).c_str(), errore, nullptr);
    const Parole p = song.LeggiParole();
    EXPECT_EQ(p.titolo, c.titolo) << c.file;
    EXPECT_EQ(righe(p), c.righe) << c.file;
    EXPECT_EQ(p.sillabe.size(), c.sillabe) << c.file;
    // Strictly increasing times are a property of these files, not a general rule: syllables may
    // share a tick, as "b" and "c" do above.
    for (size_t i = 1; i < p.sillabe.size(); ++i) EXPECT_LT(p.sillabe[i - 1].secondi, p.sillabe[i].secondi) << c.file;
  }
}

}  // namespace
