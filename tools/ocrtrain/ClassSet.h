#pragma once
// The template's classes: GB2312 level 1, printable ASCII, the Chinese
// punctuation and arrows and the Latin ligatures fi and fl, with the shapes
// the linear normaliser makes alike kept as one class each.
#include <string>
#include <vector>

struct CharacterClass {
    // Two GBK bytes; ASCII as the character and a space, a ligature as its
    // two letters.
    std::string label;
    std::vector<char32_t> members;  // the characters rendered for it, the label's first
};

// Every class, in label order: GB2312 level 1, then ASCII, then
// punctuation, then ligatures.
std::vector<CharacterClass> FullClassSet();
// The groups joined into one class, the kept character first.
const std::vector<std::u32string>& MergedShapes();
// The classes of the characters of text (whitespace skipped), in full-set
// order; false with the character in error when one is in no class.
bool ClassesOf(const std::u32string& text, std::vector<CharacterClass>& classes, std::string& error);
