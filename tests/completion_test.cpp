// The shell completion, sourced into a real bash and asked as bash asks it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures.h"
#include "program.h"

namespace {

// What the completion offers for the words of a command line, the last one being completed,
// one offer a line in the order given.
std::string Offers(const std::vector<std::string>& words) {
  std::string array;
  for (const std::string& w : words) {
    array += " " + Quoted(w);
  }
  const std::string script = "source " + Quoted(RUBRICA_COMPLETION) + " && COMP_WORDS=(" + array +
                             ") && COMP_CWORD=" + std::to_string(words.size() - 1) +
                             " && _rubrica && printf '%s\\n' \"${COMPREPLY[@]}\"";
  const ProcessResult run = RunCommand("", {"bash", "--norc", "-c", script});
  EXPECT_EQ(run.status, 0) << run.err;
  return run.out;
}

TEST(CompletionTest, OffersTheOptionsTheFormatsAndFiles) {
  TempDir dir;
  Scrivi("casa.txt", "");
  Scrivi("contatti.vcf", "");
  Scrivi("amici.vcf", "");
  Shell("mkdir agenda");
  const struct {
    std::vector<std::string> words;
    std::string offers;
  } cases[] = {
      {{"rubrica", "--ex"}, "--export\n"},
      {{"rubrica", "--i"}, "--import\n"},
      {{"rubrica", "--q"}, "--query\n"},
      {{"rubrica", "--d"}, "--dry-run\n"},
      {{"rubrica", "--f"}, "--file\n--force-delete\n"},
      {{"rubrica", "-f", "agenda/casa.txt", "--v"}, "--version\n"},
      {{"rubrica", "--export", ""}, "vcard\nvcard3\ncsv\n"},
      {{"rubrica", "--export", "c"}, "csv\n"},
      {{"rubrica", "--export", "=", "v"}, "vcard\nvcard3\n"},  // --export=v, split at the '='
      {{"rubrica", "--export", "="}, "vcard\nvcard3\ncsv\n"},
      {{"rubrica", "-f", "ca"}, "casa.txt\n"},
      {{"rubrica", "--file", "c"}, "casa.txt\ncontatti.vcf\n"},
      {{"rubrica", "--file", "=", "ca"}, "casa.txt\n"},
      {{"rubrica", "--import", "co"}, "contatti.vcf\n"},
      {{"rubrica", "--query", "ro"}, "\n"},    // a text of the user's: nothing to offer
      {{"rubrica", "--capacity", "1"}, "\n"},  // a number of the user's
      {{"rubrica", "--c"}, "--capacity\n"},
      {{"rubrica", "--sync", "a"}, "agenda\n"},  // folders only
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words.back());
    EXPECT_EQ(Offers(c.words), c.offers);
  }
  const std::string all = Offers({"rubrica", "-"});
  for (const char* option : {"-f", "--file", "-h", "--help", "--version", "--export", "--import",
                             "-n", "--dry-run", "--query", "--sync", "--capacity"}) {
    EXPECT_NE(all.find(std::string(option) + "\n"), std::string::npos) << option;
  }
}

}  // namespace
