/*
 * Checks the event store: a list of time entries in tick order, kept in memory zones and linked by
 * references. Channel messages of one tick share a data entry and are sorted in it by priority,
 * while each text or sound cue has an entry of its own after the data. Insertions search forward
 * from a cursor that earlier insertions left behind, and reading needs a rewind first. The tests
 * set counters and links by hand to reach full or damaged states, and compare random insertions
 * with a plain list model.
 */
#include "store/memoria.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "support/recording_presenter.h"
#include "support/store_lines.h"

namespace {
using Texts = std::vector<std::string>;

// Reads the whole store as lines of text, from the beginning at each call. The capacity is the
// size of the holder that texts are read into, terminator included.
std::vector<std::string> drain(Memoria& m, size_t capacity = 80) { return storeLines(m, capacity); }

// The order of the members matters: boxes comes first so that it can record messages from the
// store's constructor, and errore comes before m because that constructor writes to it. Declared
// after m, its initial 9 would overwrite the result.
struct Store : ::testing::Test {
  RecordingPresenter boxes;
  int8_t errore = 9;
  Memoria m{errore};
};

// The head is a data entry at tick 0 that exists from the start. Without messages it yields no
// line, so a new store reads as empty.
TEST_F(Store, NewStoreHasOneZoneAndOnlyTheEmptyHead) {
  EXPECT_EQ(errore, 0);
  EXPECT_EQ(m.Allocate, 1);
  EXPECT_EQ(m.Inizializzata, 0);
  EXPECT_TRUE(drain(m).empty());
  EXPECT_TRUE(boxes.boxes.empty());
}

// The refusal returns 0, just as the end of the list does, and only the message tells the two
// apart.
TEST_F(Store, ReadingBeforeRewindIsRefused) {
  int32_t tick;
  uint8_t tipo, s, p, q;
  char t[80];
  EXPECT_EQ(m.LeggiNext(tick, tipo, s, p, q, t), 0);
  EXPECT_EQ(boxes.texts(), Texts{"Memoria non inizializzata"});
}

struct OrderCase {
  const char* name;
  std::vector<std::array<int, 4>> inserted;  // tick, status, primo, secondo
  // Each line is the tick in decimal followed by the three message bytes in hex.
  std::vector<std::string> delivered;
};

class DeliveryOrder : public ::testing::TestWithParam<OrderCase> {};

// The rows are inserted in the order given, so a row out of place in the output shows whether the
// priority or the order of arrival was broken.
TEST_P(DeliveryOrder, FollowsPriorityThenInsertionOrder) {
  RecordingPresenter boxes;
  int8_t errore;
  Memoria m(errore);
  for (auto& e : GetParam().inserted)
    ASSERT_EQ(m.AllocaDato(e[0], uint8_t(e[1]), uint8_t(e[2]), uint8_t(e[3])), 0);
  EXPECT_EQ(drain(m), GetParam().delivered);
  EXPECT_TRUE(boxes.boxes.empty());
}

// Within a tick, controllers and program changes come first, then note offs, then note ons, then
// pitch bends, and equals keep their order of arrival. A note on with velocity 0 counts as a note
// off, so 90 3d 00 is delivered ahead of 90 3e 09. Controllers share their rank with programs,
// which keeps a bank select before the program it belongs to.
INSTANTIATE_TEST_SUITE_P(
    Table, DeliveryOrder,
    ::testing::Values(
        OrderCase{"controller_noteoff_noteon_bend",
                  {{5, 0x90, 60, 100}, {5, 0x80, 62, 0}, {5, 0xB0, 7, 90}, {5, 0xE0, 0, 64}},
                  {"5 b0 07 5a", "5 80 3e 00", "5 90 3c 64", "5 e0 00 40"}},
        OrderCase{"two_programs_in_insertion_order", {{5, 0xC0, 1, 0}, {5, 0xC1, 2, 0}}, {"5 c0 01 00", "5 c1 02 00"}},
        OrderCase{"volume_zero_then_hundred_ends_at_hundred",
                  {{5, 0x90, 60, 100}, {5, 0xB0, 7, 0}, {5, 0xB0, 7, 100}},
                  {"5 b0 07 00", "5 b0 07 64", "5 90 3c 64"}},
        OrderCase{"bank_select_before_its_program",
                  {{5, 0xB0, 0, 1}, {5, 0xB0, 32, 2}, {5, 0xC0, 9, 0}, {5, 0x90, 60, 1}},
                  {"5 b0 00 01", "5 b0 20 02", "5 c0 09 00", "5 90 3c 01"}},
        OrderCase{"velocity_zero_ranks_with_noteoffs",
                  {{5, 0x80, 60, 0}, {5, 0x90, 61, 0}, {5, 0x90, 62, 9}, {5, 0x90, 63, 0}},
                  {"5 80 3c 00", "5 90 3d 00", "5 90 3f 00", "5 90 3e 09"}},
        OrderCase{"bends_after_notes_in_insertion_order", {{5, 0xE0, 1, 1}, {5, 0x90, 60, 1}, {5, 0xE0, 2, 2}},
                  {"5 90 3c 01", "5 e0 01 01", "5 e0 02 02"}},
        OrderCase{"runs_interleaved_in_every_priority",
                  {{5, 0xE0, 1, 1}, {5, 0x90, 1, 1}, {5, 0x80, 1, 0}, {5, 0xB0, 1, 1},
                   {5, 0xE0, 2, 2}, {5, 0x90, 2, 1}, {5, 0x80, 2, 0}, {5, 0xB0, 2, 1}},
                  {"5 b0 01 01", "5 b0 02 01", "5 80 01 00", "5 80 02 00", "5 90 01 01", "5 90 02 01",
                   "5 e0 01 01", "5 e0 02 02"}},
        OrderCase{"tick_zero_joins_head", {{0, 0x90, 60, 1}, {0, 0xB0, 1, 2}}, {"0 b0 01 02", "0 90 3c 01"}},
        OrderCase{"earlier_tick_from_a_later_track",
                  {{10, 0x90, 1, 1}, {20, 0x90, 2, 1}, {30, 0x90, 3, 1}, {15, 0x91, 4, 1}, {25, 0x91, 5, 1}},
                  {"10 90 01 01", "15 91 04 01", "20 90 02 01", "25 91 05 01", "30 90 03 01"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A text entry cannot take channel messages. When the search stops at the text of tick 20, a new
// data entry is linked between it and its predecessor, the entry of tick 10.
TEST_F(Store, ChannelMessageAtATextOnlyTickGetsADataEntryBeforeTheText) {
  ASSERT_EQ(m.AllocaDato(10, 0x90, 1, 1), 0);
  ASSERT_EQ(m.AllocaTesto(20, "T"), 0);
  ASSERT_EQ(m.AllocaDato(5, 0x90, 2, 1), 0);  // moves the cursor back
  ASSERT_EQ(m.AllocaDato(20, 0x90, 3, 1), 0);
  EXPECT_EQ(drain(m), (std::vector<std::string>{"5 90 02 01", "10 90 01 01", "20 90 03 01", "20 text T"}));
}

// A text is linked right behind the first entry of its tick that the search meets. B goes behind
// A, then C also goes behind A and pushes B back, giving A, C, B. The note off comes last but
// still gets its entry ahead of all three.
TEST_F(Store, ThreeTextsAtANewTickReadAsACB) {
  ASSERT_EQ(m.AllocaDato(10, 0x90, 1, 1), 0);
  for (const char* t : {"A", "B", "C"}) ASSERT_EQ(m.AllocaTesto(480, t), 0);
  ASSERT_EQ(m.AllocaDato(480, 0x80, 1, 0), 0);
  EXPECT_EQ(drain(m),
            (std::vector<std::string>{"10 90 01 01", "480 80 01 00", "480 text A", "480 text C", "480 text B"}));
}

// Storing C leaves the cursor on A, the first text of tick 100. A search starting there would know
// no predecessor for A, and the list has links forward only, so the data entry could not be put
// before it. The search therefore starts again from the head.
TEST_F(Store, ChannelMessageOnTheTickOfTheTextUnderTheCursorLoads) {
  // A conductor track with texts, then a track whose first event falls on
  // the tick of the text the cursor rests on.
  ASSERT_EQ(m.AllocaTesto(100, "A"), 0);
  ASSERT_EQ(m.AllocaTesto(100, "B"), 0);
  ASSERT_EQ(m.AllocaTesto(200, "C"), 0);
  ASSERT_EQ(m.AllocaDato(100, 0x90, 60, 1), 0);
  EXPECT_TRUE(boxes.boxes.empty()) << boxes.texts()[0];
  EXPECT_EQ(drain(m), (std::vector<std::string>{"100 90 3c 01", "100 text A", "100 text B", "200 text C"}));
}

// A cue at a tick that already has notes is placed behind them. The cue at 10 is stored last and
// must still find its place ahead of tick 960.
TEST_F(Store, SoundCueIsDeliveredWithItsNumber) {
  ASSERT_EQ(m.AllocaDato(960, 0x90, 1, 1), 0);
  ASSERT_EQ(m.AllocaSuono(960, 3), 0);
  ASSERT_EQ(m.AllocaSuono(10, 4), 0);
  EXPECT_EQ(drain(m), (std::vector<std::string>{"10 cue 4", "960 90 01 01", "960 cue 3"}));
}

// A holder of 80 takes 79 characters and the terminator. The cut happens on reading: the second
// read, with a larger holder, still gets all 300.
TEST_F(Store, LongTextIsCutToTheReadersHolderAndKeptWhole) {
  std::string longText(300, 'x');
  ASSERT_EQ(m.AllocaTesto(1, longText.c_str()), 0);
  EXPECT_EQ(drain(m, 80), std::vector<std::string>{"1 text " + std::string(79, 'x')});
  EXPECT_EQ(drain(m, 1000), std::vector<std::string>{"1 text " + longText});
}

// Reading past the end is not an error, unlike reading before a rewind, so no message may appear.
TEST_F(Store, AfterTheEndFurtherReadsReturnZeroSilently) {
  ASSERT_EQ(m.AllocaDato(1, 0x90, 1, 1), 0);
  drain(m);
  int32_t tick;
  uint8_t tipo, s, p, q;
  char t[80];
  EXPECT_EQ(m.LeggiNext(tick, tipo, s, p, q, t), 0);
  EXPECT_EQ(m.LeggiNext(tick, tipo, s, p, q, t), 0);
  EXPECT_TRUE(boxes.boxes.empty());
}

// Usati counts the bytes used in the current zone, and a new zone is opened only when it is above
// the threshold. Exactly at the threshold the first message still goes into zone one, and its size
// then pushes the count over, so the second message opens zone two.
TEST_F(Store, ZoneIsTakenOnlyPastTheThreshold) {
  // Messages at tick 0 join the head entry: one record each.
  m.Usati = Memoria::SogliaZona;
  ASSERT_EQ(m.AllocaDato(0, 0x90, 1, 1), 0);
  EXPECT_EQ(m.Allocate, 1);
  EXPECT_EQ(m.Usati, Memoria::SogliaZona + int32_t(sizeof(DataEvent)));
  ASSERT_EQ(m.AllocaDato(0, 0x90, 2, 1), 0);
  EXPECT_EQ(m.Allocate, 2);
  // The count begins again with the new zone and holds just the one record.
  EXPECT_EQ(m.Usati, int32_t(sizeof(DataEvent)));
  EXPECT_EQ(drain(m), (std::vector<std::string>{"0 90 01 01", "0 90 02 01"}));
}

// Ten bytes below the threshold a small record would still go into the current zone, but 500
// characters need more room than the zone has left. The text must be stored in one piece, as the
// full read shows.
TEST_F(Store, TextThatDoesNotFitTheRestOfAZoneOpensTheNext) {
  m.Usati = Memoria::SogliaZona - 10;
  std::string t(500, 'y');
  ASSERT_EQ(m.AllocaTesto(3, t.c_str()), 0);
  EXPECT_EQ(m.Allocate, 2);
  EXPECT_EQ(drain(m, 1000), std::vector<std::string>{"3 text " + t});
}

// A refusal must leave the zone count as it was. Raising it anyway would let later references
// carry a zone number that wraps.
TEST_F(Store, AZoneNoReferenceCanNameIsRefused) {
  // Zone MaxZone would wrap to 0, the empty reference. A store that large
  // does not fit here: the count is set at the limit.
  ASSERT_EQ(m.AllocaZonaMemoria(), 1);
  m.Allocate = Memoria::MaxZone - 1;
  EXPECT_EQ(m.AllocaZonaMemoria(), -2);
  EXPECT_EQ(boxes.texts(), Texts{"Superate MaxZone"});
  EXPECT_EQ(m.Allocate, Memoria::MaxZone - 1);
}

struct FullCase {
  const char* name;
  // Selects the insertion to try. Each kind takes its record on a different path and so shows a
  // different second message.
  int op;  // 0 data at new last tick, 1 data at existing tick, 2 text, 3 cue at new tick
  Texts messages;
};

class FullStore : public ::testing::TestWithParam<FullCase> {};

// The zone allocator reports first, then the operation that needed the zone, so the order of the
// two messages is part of the check. A failed insertion must not link a half-made entry, and the
// earlier message still has to be readable.
TEST_P(FullStore, ShowsTheZoneMessageThenTheOperations) {
  RecordingPresenter boxes;
  int8_t errore;
  Memoria m(errore);
  ASSERT_EQ(m.AllocaDato(10, 0x90, 1, 1), 0);
  m.Allocate = Memoria::MaxZone - 1;  // every zone a reference can name taken
  // One byte past the threshold makes the next record ask for a new zone, which the count set
  // above then refuses.
  m.Usati = Memoria::SogliaZona + 1;
  boxes.clear();
  int r = GetParam().op == 0   ? m.AllocaDato(20, 0x90, 1, 1)
          : GetParam().op == 1 ? m.AllocaDato(10, 0x90, 2, 1)
          : GetParam().op == 2 ? m.AllocaTesto(20, "t")
                               : m.AllocaSuono(20, 1);
  EXPECT_EQ(r, -2);
  EXPECT_EQ(boxes.texts(), GetParam().messages);
  EXPECT_EQ(drain(m), std::vector<std::string>{"10 90 01 01"}) << "what was stored stays";
}

INSTANTIATE_TEST_SUITE_P(
    Table, FullStore,
    ::testing::Values(FullCase{"data_at_end", 0, {"Superate MaxZone", "AllocaDataEventDato (caso 3)"}},
                      FullCase{"data_at_existing_tick", 1, {"Superate MaxZone", "Errore AllocaDataEventDato (caso 1)"}},
                      FullCase{"text", 2, {"Superate MaxZone", "AllocaTestoTemporaneo"}},
                      FullCase{"cue", 3, {"Superate MaxZone", "AllocaTimeEventSuono (caso 3)"}}),
    [](const auto& info) { return std::string(info.param.name); });

struct BrokenCase {
  const char* name;
  int op;
  const char* message;
};

class BrokenList : public ::testing::TestWithParam<BrokenCase> {};

// The entry at tick 10 is changed to 30, so the ticks run 0, 30, 20. An insertion at 40 lies
// beyond both and has to pass the falling pair, where it must stop with -2 rather than link into a
// list that is out of order.
TEST_P(BrokenList, SearchPastADecreasingPairIsRefused) {
  RecordingPresenter boxes;
  int8_t errore;
  Memoria m(errore);
  ASSERT_EQ(m.AllocaDato(10, 0x90, 1, 1), 0);
  ASSERT_EQ(m.AllocaDato(20, 0x90, 1, 1), 0);
  Rif first = m.tempo(m.Testa())->Successivo;
  m.tempo(first)->Tick = 30;  // 0, 30, 20
  // With an empty cursor the search cannot start from an entry behind the damage.
  m.Attuale = kVuoto;
  int r = GetParam().op == 0 ? m.AllocaDato(40, 0x90, 1, 1)
          : GetParam().op == 1 ? m.AllocaTesto(40, "x")
                               : m.AllocaSuono(40, 1);
  EXPECT_EQ(r, -2);
  // Only the last message is compared, as that is the one naming the operation.
  EXPECT_EQ(boxes.texts().back(), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(Table, BrokenList,
                         ::testing::Values(BrokenCase{"data", 0, "Struttura memoria incoerente (Alloca)"},
                                           BrokenCase{"text", 1, "Struttura memoria incoerente (AllocaTesto)"},
                                           BrokenCase{"cue", 2, "Struttura memoria incoerente (AllocaSuono)"}),
                         [](const auto& info) { return std::string(info.param.name); });

// New entries are linked behind a predecessor, and nothing comes before the head at tick 0. A
// negative tick therefore has no place in the list and each kind of insertion refuses it.
TEST_F(Store, NegativeTickHasNoPredecessor) {
  EXPECT_EQ(m.AllocaDato(-5, 0x90, 1, 1), -2);
  EXPECT_EQ(m.AllocaTesto(-5, "x"), -2);
  EXPECT_EQ(m.AllocaSuono(-5, 1), -2);
  EXPECT_EQ(boxes.texts(), (Texts{"Precedente==Null (Alloca)", "Precedente==Null (AllocaTesto)",
                                  "Precedente==Null (AllocaSuono)"}));
}

// The message at tick 0 joins the head, so the three entries are the head, the data at tick 10 and
// its text.
TEST_F(Store, VerificaCountsEntriesIncludingTheHead) {
  ASSERT_EQ(m.AllocaDato(0, 0x90, 1, 1), 0);
  ASSERT_EQ(m.AllocaDato(10, 0x90, 1, 1), 0);
  ASSERT_EQ(m.AllocaTesto(10, "t"), 0);
  m.Verifica();
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, "Memoria ok, 3 timeevents");
  EXPECT_EQ(boxes.boxes[0].caption, "OK");
}

// Positions in the messages count from 0 at the head, so the text is 2 and the altered entry 3.
// The same misplaced entry is reported twice, once as the successor of the text and once as the
// current entry, and a third time for having no data.
TEST_F(Store, VerificaReportsBreaches) {
  ASSERT_EQ(m.AllocaDato(10, 0x90, 1, 1), 0);
  ASSERT_EQ(m.AllocaTesto(10, "t"), 0);
  ASSERT_EQ(m.AllocaDato(20, 0x90, 1, 1), 0);
  Rif e10 = m.tempo(m.Testa())->Successivo;
  Rif text = m.tempo(e10)->Successivo;
  Rif e20 = m.tempo(text)->Successivo;
  m.tempo(e20)->Tick = 10;  // data entry after a text of its tick
  // A data entry after the head must have a first message. Emptying it serves both Verifica and
  // the read at the end of this test.
  m.tempo(e20)->Dati = kVuoto;
  m.Verifica();
  EXPECT_EQ(boxes.texts(), (Texts{"Ticks corrente==Ticks successivo e non testo conta 2 ticks 10",
                                  "Ticks precedente == Ticks corrente e non testo conta 3 ticks 10",
                                  "Attuale->DatoAttuale Null conta 3 ticks 10", "Memoria ok, 4 timeevents"}));
  boxes.clear();
  // Now the tick falls from 10 to 5, which is a worse breach than an equal tick and shows a
  // message of its own.
  m.tempo(e20)->Tick = 5;
  m.Verifica();
  EXPECT_EQ(boxes.texts().back(), "Ticks precedente > Ticks corrente");
  boxes.clear();
  int32_t tick;
  uint8_t tipo, s, p, q;
  char t[80];
  // Reading the same damaged list must show the one message and still come to an end instead of
  // following the empty reference.
  m.Rewind();
  while (m.LeggiNext(tick, tipo, s, p, q, t)) {
  }
  EXPECT_EQ(boxes.texts(), Texts{"Primo DataEvent NULL, errore nella memoria"});
}

// The store grows past the 255 zones an 8-bit zone number names (16.6 MB):
// every message comes back, in order, from zones numbered above 255 too. One
// message per tick (each with its time entry) and many per tick.
TEST(StoreGrowth, HoldsEveryMessagePastTwoHundredFiftyFiveZones) {
  RecordingPresenter boxes;
  for (int perTick : {1, 16}) {
    SCOPED_TRACE(perTick);
    int8_t errore;
    Memoria m(errore);
    // Each message is computed from its index, so millions can be checked without keeping a copy.
    // The velocity runs from 1 to 127 and is never 0, which would rank the message as a note off
    // and change the order. Index 300 gives status 9C, key 44 and velocity 3.
    auto message = [](int32_t i, uint8_t& s, uint8_t& p, uint8_t& q) {
      s = uint8_t(0x90 | (i % 16));
      p = uint8_t(i & 0x7F);
      q = uint8_t(1 + (i >> 7) % 127);
    };
    int32_t stored = 0;
    while (m.Allocate <= 260) {
      uint8_t s, p, q;
      message(stored, s, p, q);
      // Ticks start at 1, so nothing joins the head. With 16 per tick, indices 0 to 15 share tick
      // 1 and index 16 opens tick 2.
      ASSERT_EQ(m.AllocaDato(stored / perTick + 1, s, p, q), 0) << stored;
      ++stored;
    }
    EXPECT_TRUE(boxes.boxes.empty());
    // Read back directly: millions of lines of text would take long.
    m.Rewind();
    int32_t tick, read = 0;
    uint8_t tipo, s, p, q;
    char t[8];
    while (m.LeggiNext(tick, tipo, s, p, q, t, sizeof t)) {
      // Note-ons of one tick keep their order of insertion.
      uint8_t es, ep, eq;
      message(read, es, ep, eq);
      ASSERT_EQ(tick, read / perTick + 1) << read;
      ASSERT_EQ(tipo, 0);
      ASSERT_EQ(s, es) << read;
      ASSERT_EQ(p, ep) << read;
      ASSERT_EQ(q, eq) << read;
      ++read;
    }
    // Catches messages lost at the end of the list, which the comparisons inside the loop would
    // not notice.
    EXPECT_EQ(read, stored);
    EXPECT_TRUE(boxes.boxes.empty());
  }
}

// A plain model of the store's list: the search walks from the cursor entry
// by entry, channel messages join their tick in priority order and, within a
// priority, in insertion order. The store's indexed insertion must build the
// same list, cursor included, from any sequence of insertions.
class ListModel {
 public:
  // Entry 0 is the head, a data entry at tick 0 with no successor, matching a new store. Entries
  // refer to each other by index, so the links stay valid when the vector grows.
  ListModel() { e_.push_back({0, 0, {}, "", -1}); }

  // Joins the data entry of the tick if the search finds one, else links a new entry. That entry
  // goes behind the predecessor when the search stopped at a text of the tick or at a later tick,
  // and behind the last entry when it ran to the end. The tick must not be negative, as the head
  // has no predecessor.
  void dato(int32_t t, uint8_t s, uint8_t p, uint8_t q) {
    int at, pred;
    search(t, true, at, pred);
    std::string line = fmt(t, s, p, q);
    // The rank comes from the store's own function, so the model checks where messages are placed
    // and not the ranks themselves, which the DeliveryOrder table covers.
    int prio = Memoria::Priorita(s, q);
    if (e_[at].tick == t && e_[at].tipo == 0) {
      auto& ms = e_[at].msgs;
      // Steps over all messages of equal or lower rank number, so a new one lands behind its
      // equals and ahead of the next rank.
      size_t i = 0;
      while (i < ms.size() && ms[i].first <= prio) ++i;
      ms.insert(ms.begin() + long(i), {prio, line});
    } else {
      link(e_[at].tick >= t ? pred : at, {t, 0, {{prio, line}}, "", -1});
    }
  }
  // Texts and cues never share an entry. At an equal tick the new one goes directly behind the
  // entry found, which is how three texts come to read as first, third, second.
  void voce(int32_t t, int tipo, const std::string& text) {
    int at, pred;
    search(t, false, at, pred);
    link(e_[at].tick > t ? pred : at, {t, tipo, {}, text, -1});
  }
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    for (int i = 0; i >= 0; i = e_[i].next) {
      if (e_[i].tipo == 0)
        for (auto& m : e_[i].msgs) out.push_back(m.second);
      else
        out.push_back(std::to_string(e_[i].tick) + (e_[i].tipo == 1 ? " text " : " cue ") + e_[i].text);
    }
    return out;
  }
  // The cursor's entry as "TICK KIND", "none" when empty.
  std::string cursor() const { return cursor_ < 0 ? "none" : std::to_string(e_[cursor_].tick) + " " +
                                                                    std::to_string(e_[cursor_].tipo); }

 private:
  struct Entry {
    int32_t tick;
    int tipo;
    std::vector<std::pair<int, std::string>> msgs;
    std::string text;
    // Index of the following entry, or -1 at the end of the list.
    int next;
  };
  static std::string fmt(int32_t t, uint8_t s, uint8_t p, uint8_t q) {
    char b[64];
    std::snprintf(b, sizeof b, "%d %02x %02x %02x", t, s, p, q);
    return b;
  }
  // Starts at the cursor if its tick is not past t, otherwise at the head, and walks until an
  // entry reaches t or the list ends. The result is that entry and the one before it, with -1 as
  // predecessor when no step was taken.
  void search(int32_t t, bool datoCanale, int& at, int& pred) {
    int cur = 0;
    if (cursor_ >= 0 && e_[cursor_].tick <= t) {
      cur = cursor_;
      // A channel message has to go before a text of its tick, and from the text itself no
      // predecessor is known, so the walk begins at the head.
      if (datoCanale && e_[cur].tick == t && e_[cur].tipo != 0) cur = 0;
    }
    pred = -1;
    while (e_[cur].tick < t && e_[cur].next >= 0) {
      pred = cur;
      cur = e_[cur].next;
    }
    at = cur;
    // The cursor is left on the predecessor and not on the entry found. It becomes empty when the
    // walk took no step, and the next search then starts at the head.
    cursor_ = pred;
  }
  // The new entry takes over the successor before the old link is changed, otherwise the rest of
  // the list would be lost. Entries are only appended, so the earlier indices keep their meaning.
  void link(int after, Entry entry) {
    entry.next = e_[after].next;
    e_.push_back(entry);
    e_[after].next = int(e_.size()) - 1;
  }
  std::vector<Entry> e_;
  int cursor_ = 0;
};

// Writes the store's cursor in the same form as ListModel::cursor, so the two can be compared as
// strings.
std::string cursorOf(Memoria& m) {
  if (m.Attuale.vuoto()) return "none";
  return std::to_string(m.tempo(m.Attuale)->Tick) + " " + std::to_string(m.tempo(m.Attuale)->Tipo);
}

struct ModelCase {
  const char* name;
  // The counts are upper bounds for the random choice. A maxStep of 2 moves the tick by 0 or 10,
  // so many events share a tick, while 12 spreads them up to 110 apart.
  int songs, maxTracks, maxEvents, maxStep;  // ticks advance by 0..maxStep-1 tens
};

class StoreIndex : public ::testing::TestWithParam<ModelCase> {};

// The cursor is compared after each message and text, since it decides where the next search
// starts: a difference shows at the event that caused it, not only in the final list. Each new
// track begins again at tick 0, behind the cursor of the track before it.
TEST_P(StoreIndex, BuildsTheSameListAsAWalkFromTheCursor) {
  // Songs of several tracks, each in rising tick order from tick 0, texts
  // among the messages so that tracks meet on them, then a few sample cues.
  const ModelCase& mc = GetParam();
  uint32_t seed = 1;
  // A small generator with a fixed seed gives the same songs in each run, so a failure can be
  // repeated from the song, track and event numbers it prints.
  auto rnd = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  // Note ons appear twice to be chosen more often. With data bytes of 0 to 2 below, some of them
  // have velocity 0 and take the rank of a note off.
  static const uint8_t kinds[] = {0x80, 0x90, 0x90, 0xB0, 0xC0, 0xE0, 0xA0, 0xD0};
  for (int song = 0; song < mc.songs; ++song) {
    RecordingPresenter boxes;
    int8_t errore;
    Memoria m(errore);
    ListModel model;
    int tracks = 1 + int(rnd(uint32_t(mc.maxTracks)));
    for (int track = 0; track < tracks; ++track) {
      int32_t tick = 0;
      int events = int(rnd(uint32_t(mc.maxEvents)));
      for (int i = 0; i < events; ++i) {
        tick += int32_t(rnd(uint32_t(mc.maxStep))) * 10;
        uint32_t what = rnd(10);
        // Eight in ten events are channel messages and the rest are texts, enough for tracks to
        // meet on ticks that hold texts only.
        if (what < 8) {
          uint8_t s = uint8_t(kinds[rnd(8)] | rnd(3)), p = uint8_t(rnd(128)), q = uint8_t(rnd(3));
          ASSERT_EQ(m.AllocaDato(tick, s, p, q), 0);
          model.dato(tick, s, p, q);
        } else {
          std::string t = "t" + std::to_string(track) + "." + std::to_string(i);
          ASSERT_EQ(m.AllocaTesto(tick, t.c_str()), 0);
          model.voce(tick, 1, t);
        }
        ASSERT_EQ(cursorOf(m), model.cursor()) << "song " << song << " track " << track << " event " << i;
      }
    }
    // The limit is drawn again on each pass, so a song gets from none to three cues: the first is
    // stored in about three songs of four, and a fourth never, as the draw is at most 3.
    for (int cue = 1; cue <= int(rnd(4)); ++cue) {
      int32_t tick = int32_t(rnd(30)) * 10;
      ASSERT_EQ(m.AllocaSuono(tick, uint8_t(cue)), 0);
      model.voce(tick, 2, std::to_string(cue));
    }
    // The full comparison runs after the cues too, which may fall before, between or on the ticks
    // of the tracks.
    ASSERT_EQ(drain(m), model.lines()) << "song " << song;
    EXPECT_TRUE(boxes.boxes.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Table, StoreIndex,
                         ::testing::Values(ModelCase{"few_short_tracks", 200, 6, 60, 4},
                                           // Long lists at one tick and long walks past other tracks.
                                           ModelCase{"many_tracks_on_few_ticks", 20, 120, 200, 2},
                                           ModelCase{"many_tracks_spread_out", 20, 120, 200, 12}),
                         [](const auto& info) { return std::string(info.param.name); });
}  // namespace
