/*
 * Pins down the exact text that the planner functions return: launcher names, zsh scripts, YAML
 * launch configurations and the list of outdated launcher files. Inputs are short literals and
 * results are compared as whole strings, so a changed space, quote or line break in the output
 * fails a test. The names checked first are the ones the stale-file test later sorts into kept and
 * outdated.
 */
#include "core/TerminalScripts.h"

#include <gtest/gtest.h>

using namespace vantory;
namespace TLP = vantory::TerminalLaunchPlanner;

namespace {
// The text must parse as a UUID, because the result is dereferenced without a check.
Uuid idOf(const char* text) {
    return *Uuid::parse(text);
}
} // namespace

TEST(TerminalScripts, NamesAreLowerCaseShortIds) {
    const auto id = idOf("0A1B2C3D-4E5F-4000-8000-000000000001");
    EXPECT_EQ(TLP::shortID(id), "0a1b2c3d");
    EXPECT_EQ(TLP::launcherBaseName(id), "vantory-0a1b2c3d");
    // The extension is passed without its dot, which the function adds.
    EXPECT_EQ(TLP::expectedLauncherFileNames({id}, "command"),
              std::vector<std::string>{"vantory-0a1b2c3d.command"});
}

TEST(TerminalScripts, ScriptTextByteForByte) {
    // Two quoting layers meet here: the title command and both user commands form one
    // single-quoted -ilc argument, so each inner quote becomes '\''. The closing exec swaps the
    // script for a login shell, which keeps the session open afterwards.
    EXPECT_EQ(TLP::scriptContents("/Users/ann/api", {"claude", "npm run dev"}, "api · claude"),
              "#!/bin/zsh\n"
              "# Managed by Vantory\n"
              "VANTORY_SHELL=\"${SHELL:-/bin/zsh}\"\n"
              "cd '/Users/ann/api' || true\n"
              "printf '\\033]0;%s\\007' 'api · claude'\n"
              "\"$VANTORY_SHELL\" -ilc 'printf '\\''\\033]0;%s\\007'\\'' '\\''api · claude'\\''\n"
              "claude\n"
              "npm run dev'\n"
              "exec \"$VANTORY_SHELL\" -l\n");
    // With no commands the whole -ilc line disappears.
    EXPECT_EQ(TLP::scriptContents("/Users/Ann's", {}, "Ann's"),
              "#!/bin/zsh\n"
              "# Managed by Vantory\n"
              "VANTORY_SHELL=\"${SHELL:-/bin/zsh}\"\n"
              "cd '/Users/Ann'\\''s' || true\n"
              "printf '\\033]0;%s\\007' 'Ann'\\''s'\n"
              "exec \"$VANTORY_SHELL\" -l\n");
}

TEST(TerminalScripts, TitleEscapeSequenceNeverCarriesControlCharacters) {
    // An ESC or BEL in a title would end the title sequence early and let the rest reach the
    // terminal; quotes and backslashes are safe inside the single-quoted word.
    const auto text = TLP::scriptContents("/tmp", {"x"}, "a\x1B]2;pwn\x07\t\"\\b\xC2\x9B");
    // ESC, BEL, tab and U+009B (bytes C2 9B) are dropped, while the quote and backslash survive.
    EXPECT_NE(text.find("printf '\\033]0;%s\\007' 'a]2;pwn\"\\b'\n"), std::string::npos) << text;
    // The script spells ESC as the text \033, which printf expands at run time, so no raw byte
    // belongs in it.
    EXPECT_EQ(text.find('\x1B'), std::string::npos);
    EXPECT_EQ(text.find('\x07'), std::string::npos);
    EXPECT_EQ(text.find('\t'), std::string::npos);
}

TEST(TerminalScripts, YamlTextByteForByte) {
    EXPECT_EQ(TLP::warpLaunchConfigurationYAML("vantory-0a1b2c3d", "api · claude", "/Users/ann/api",
                                               {"claude", "echo \"hi\""}),
              "---\n"
              "name: \"vantory-0a1b2c3d\"\n"
              "windows:\n"
              "  - tabs:\n"
              "      - title: \"api · claude\"\n"
              "        layout:\n"
              "          cwd: \"/Users/ann/api\"\n"
              "          commands:\n"
              "            - exec: \"claude\"\n"
              "            - exec: \"echo \\\"hi\\\"\"\n");
    // Without commands the key itself is left out rather than written with an empty list.
    EXPECT_EQ(TLP::warpLaunchConfigurationYAML("n", "t", "/", {}),
              "---\nname: \"n\"\nwindows:\n  - tabs:\n      - title: \"t\"\n        layout:\n"
              "          cwd: \"/\"\n");
}

TEST(TerminalScripts, YamlQuotingEscapesEveryNonPrintableCharacter) {
    struct Case {
        std::string in;
        std::string out;
    };
    // The NUL case passes length 5, since a plain literal would end at the NUL. Escapes name code
    // points, not bytes: C2 85 becomes the single \x85.
    const Case cases[] = {
        {"a\"b\\c\td", "\"a\\\"b\\\\c\\td\""},
        {"l1\nl2\r", "\"l1\\nl2\\r\""},
        {std::string("nul\0x", 5), "\"nul\\x00x\""},
        {"\x1B[31m\x7F", "\"\\x1B[31m\\x7F\""},
        {"\xC2\x85|\xC2\x9B|\u2028|\u2029", "\"\\x85|\\x9B|\\u2028|\\u2029\""},
        {"caf\u00e9 \u00B7 \U0001F600", "\"caf\u00e9 \u00B7 \U0001F600\""},
        {"bad\xFF", "\"bad\uFFFD\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TLP::yamlQuoted(c.in), c.out);
    EXPECT_EQ(TLP::shellQuoted("it's"), "'it'\\''s'");
    // An empty string must still yield a word, or the argument would vanish from the command line.
    EXPECT_EQ(TLP::shellQuoted(""), "''");
}

TEST(TerminalScripts, StaleNamesAreOnlyOursWithTheExtension) {
    const auto keep = idOf("0A1B2C3D-4E5F-4000-8000-000000000001");
    const std::vector<std::string> folder = {
        "vantory-0a1b2c3d.command", "vantory-0a1b2c3d.yaml",         "notes.txt",
        "vantory-ffffffff.command", "vantory-0a1b2c3d.command.bak",  "Vantory-eeeeeeee.command",
        "vantory-0A1B2C3D.command", "other-vantory-11111111.command"};
    // Matching is case-sensitive: the upper-case spelling of the kept id counts as stale, while a
    // capitalised prefix or a .bak suffix is ignored.
    EXPECT_EQ(TLP::staleLauncherFileNames(folder, {keep}, "command"),
              (std::vector<std::string>{"vantory-ffffffff.command", "vantory-0A1B2C3D.command"}));
    EXPECT_EQ(TLP::staleLauncherFileNames(folder, {}, "yaml"),
              std::vector<std::string>{"vantory-0a1b2c3d.yaml"});
}
