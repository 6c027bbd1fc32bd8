#include "play/tasti_suonati.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
using Lines = std::vector<std::string>;

Lines spente(TastiSuonati& t) {
  Lines out;
  t.SpegniTutti([&](uint8_t c, uint8_t k) { out.push_back(std::to_string(c) + " " + std::to_string(k)); });
  return out;
}

// One step: a note-on (true) or note-off of key on channel at a shift, and
// the key to send (-1 nothing); a change of shift ends what sounds ("spegni").
struct Passo {
  bool accendi;
  uint8_t canale, tasto;
  int semitoni;
  int16_t inviato;
};

TEST(TastiSuonati, ANoteOffGoesWhereItsNoteOnWent) {
  struct Caso {
    const char* name;
    std::vector<Passo> passi;
  };
  const Caso casi[] = {
      {"unshifted", {{true, 0, 60, 0, 60}, {false, 0, 60, 0, 60}}},
      {"shifted", {{true, 2, 60, 5, 65}, {false, 2, 60, 5, 65}}},
      // The shift changed (with nothing ended on the way): the note-off still
      // reaches the key that sounds.
      {"shift_changed_between", {{true, 0, 60, 5, 65}, {false, 0, 60, -3, 65}}},
      {"no_note_on_moves_by_the_shift", {{false, 0, 60, 7, 67}}},
      {"off_the_keyboard_drops_both", {{true, 0, 120, 12, -1}, {false, 0, 120, 0, -1}}},
      {"drums_stay", {{true, 9, 38, 12, 38}, {false, 9, 38, 12, 38}}},
      {"note_off_twice_second_by_the_shift", {{true, 0, 60, 2, 62}, {false, 0, 60, 4, 62}, {false, 0, 60, 4, 64}}},
      {"channels_apart", {{true, 0, 60, 1, 61}, {true, 1, 60, 2, 62}, {false, 1, 60, 0, 62}, {false, 0, 60, 0, 61}}},
  };
  for (const Caso& c : casi) {
    TastiSuonati t;
    for (size_t i = 0; i < c.passi.size(); ++i) {
      const Passo& p = c.passi[i];
      int16_t k = p.accendi ? t.Accendi(p.canale, p.tasto, p.semitoni) : t.Spegni(p.canale, p.tasto, p.semitoni);
      EXPECT_EQ(k, p.inviato) << c.name << " step " << i;
    }
  }
}

TEST(TastiSuonati, SpegniTuttiEndsWhatSoundsOnceAndDropsTheirNoteOffs) {
  TastiSuonati t;
  t.Accendi(3, 64, 2);
  t.Accendi(0, 60, 2);
  t.Accendi(0, 62, 2);
  t.Spegni(0, 62, 2);
  t.Accendi(9, 36, 2);
  EXPECT_EQ(spente(t), (Lines{"0 62", "3 66"})) << "drums keep sounding";
  EXPECT_EQ(t.Spegni(9, 36, -1), 36);
  EXPECT_EQ(spente(t), Lines{}) << "each ended once";
  EXPECT_EQ(t.Spegni(0, 60, -1), -1) << "already ended";
  EXPECT_EQ(t.Spegni(3, 64, -1), -1);
  // Struck again after the change: it sounds, and ends, at the new shift.
  EXPECT_EQ(t.Accendi(0, 60, -1), 59);
  EXPECT_EQ(t.Spegni(0, 60, -1), 59);
  EXPECT_EQ(t.Spegni(0, 60, -1), 59) << "after its own note-off, by the shift again";
}

TEST(TastiSuonati, ForgottenNotesAreNotEndedAgain) {
  TastiSuonati t;
  t.Accendi(0, 60, 1);
  t.Accendi(1, 60, 1);
  t.Accendi(2, 60, 1);
  t.Dimentica(1);
  EXPECT_EQ(spente(t), (Lines{"0 61", "2 61"}));
  t.Accendi(4, 50, 0);
  t.DimenticaTutti();
  EXPECT_EQ(spente(t), Lines{});
  EXPECT_EQ(t.Spegni(0, 60, 3), 63) << "forgotten: moved by the shift, not dropped";
}

TEST(TastiSuonati, ADamagedByteAboveTheKeyboardIsPassedOnAndNeverNoted) {
  TastiSuonati t;
  EXPECT_EQ(t.Accendi(0, 200, 0), 200);
  EXPECT_EQ(t.Accendi(0, 72, 0), 72);
  EXPECT_EQ(spente(t), Lines{"0 72"}) << "200 does not alias key 72";
  EXPECT_EQ(t.Spegni(0, 200, 0), 200);
}
}  // namespace
