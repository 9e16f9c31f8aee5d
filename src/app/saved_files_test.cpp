/*
 * Checks saved_file_name against a table of suggestions, including path escapes, hidden names and
 * forbidden characters, and its cut of an over-long name, then checks that free_destination
 * numbers its results past files created one by one in a temporary folder.
 */
#include "app/saved_files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/testing/temp_dir.h"

using vorameline::app::free_destination;
using vorameline::app::saved_file_name;

TEST(SavedFileName, KeepsAPlainNameAndStripsWhatCouldLeaveTheFolder) {
  struct Case {
    std::string suggested, expected;
  };
  // Each case pairs a suggestion with its expected name; the table covers kept accents, folder
  // climbing, Windows paths, dot and space trimming, control bytes and the fallback.
  const std::vector<Case> cases = {
      {"priere-du-matin-v3.vome", "priere-du-matin-v3.vome"},
      {"Prière du soir — révisée.vome", "Prière du soir — révisée.vome"},
      {"../../.config/autostart/x.desktop", "x.desktop"},
      {"C:\\Users\\a\\export.json", "export.json"},
      {"..", "fichier"},
      {"", "fichier"},
      {".cache", "cache"},
      {"  ", "fichier"},
      {"a\nb\x01" "c.json", "abc.json"},
      {"quoi?<oui>:\"non\"|*.json", "quoiouinon.json"},
      {"fin. ", "fin"},
  };
  for (const auto& c : cases) EXPECT_EQ(saved_file_name(c.suggested), c.expected) << c.suggested;
}

TEST(SavedFileName, CutsALongNameOnACharacterAndKeepsItsExtension) {
  std::string stem;
  // "é" is two bytes in UTF-8, so the stem alone exceeds the 200-byte limit and forces a cut.
  for (int i = 0; i < 150; ++i) stem += "é";  // 300 bytes
  std::string name = saved_file_name(stem + ".vome");
  EXPECT_LE(name.size(), 200u);
  // Ending in "é.vome" shows the cut kept whole characters and the extension survived it.
  EXPECT_TRUE(name.ends_with("é.vome")) << name;
}

TEST(FreeDestination, NeverNamesAnExistingFile) {
  vorameline::testing::TempDir folder;
  EXPECT_EQ(free_destination(folder.path(), "export.vome"), folder.path() / "export.vome");
  // Creating the free name makes the next call move on to the next number.
  std::ofstream(folder.path() / "export.vome") << "x";
  EXPECT_EQ(free_destination(folder.path(), "export.vome"), folder.path() / "export (2).vome");
  std::ofstream(folder.path() / "export (2).vome") << "x";
  EXPECT_EQ(free_destination(folder.path(), "export.vome"), folder.path() / "export (3).vome");
}
