/*
 * Hands a level, or a choice's name, on to the lists of the run, line and page choices.
 */
#include "ocr/choose/Choices.h"

#include "ocr/choose/NamedChoice.h"

std::vector<std::string> ChoiceNames(ChoiceLevel level)
{
    switch (level) {
    case ChoiceLevel::RunOfLetters:
        return choose::RunChoiceNames();
    case ChoiceLevel::Line:
        return choose::LineChoiceNames();
    case ChoiceLevel::Page:
        return choose::PageChoiceNames();
    }
    return {};
}

bool SwitchChoice(std::string_view name, bool on)
{
    // Stops at the first list that has the name, so later levels are not asked.
    return choose::SwitchRunChoice(name, on) || choose::SwitchLineChoice(name, on) ||
           choose::SwitchPageChoice(name, on);
}
