// The command processor's reading of command files: any bytes give lines
// or a refusal, and every line a statement, never an over-read.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/cmd/cmdparse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::string line;
  CmdFromSlashC(text, line);
  std::vector<std::string> lines;
  size_t bad = 0;
  CmdSplitLines(text, lines, &bad);
  const std::vector<std::string> params{"\"C:\\A B\\S.CMD\"", "01", "%1", ""};
  for (const std::string& l : lines) {
    CmdStatement st = CmdParseLine(CmdSubstitute(l, params));
    for (const CmdStatement* s = &st; s != nullptr; s = s->then.get()) {
      if (s->kind == CmdKind::Label) CmdLabelMatches(s->text, "NO01");
      for (const std::string& a : s->args) CmdUnquote(a);
    }
    CmdTokens(l);
    CmdHasRedirection(l);
  }
  return 0;
}
