#pragma once
// One choice among the readings boxes leave open, named for the class of
// text it serves, and the ordered list of them a level (a box in a run of
// letters and digits, a character of a line, a page) tries. Within
// ocr/choose/ only; Choices.h switches them by name.
#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace choose {

// A choice: when it applies to the context (the box, line or page at hand)
// and what it then reads. A choice that decides ends the list's turn: the
// ones after it are not tried (an if / else-if chain); one that passes on
// lets the list go on. A choice switched off is skipped as if it never
// applied.
template <class Context>
struct NamedChoice {
    const char* name;
    bool (*applies)(const Context&);
    void (*choose)(Context&);
    bool decides;
    std::atomic<bool> enabled{true};
};

// Tries the list's choices in order on the context: each enabled one that
// applies chooses, up to the first of them that decides. Whether one
// decided.
template <class Context, size_t N>
bool TryInOrder(NamedChoice<Context> (&list)[N], Context& context)
{
    for (NamedChoice<Context>& choice : list) {
        if (!choice.enabled.load(std::memory_order_relaxed) || !choice.applies(context))
            continue;
        choice.choose(context);
        if (choice.decides)
            return true;
    }
    return false;
}

// The list's names in its order.
template <class Context, size_t N>
std::vector<std::string> NamesOf(const NamedChoice<Context> (&list)[N])
{
    std::vector<std::string> names;
    for (const NamedChoice<Context>& choice : list)
        names.emplace_back(choice.name);
    return names;
}

// Switches the list's choice of that name on or off; false when the list
// has none of that name.
template <class Context, size_t N>
bool SwitchIn(NamedChoice<Context> (&list)[N], std::string_view name, bool on)
{
    for (NamedChoice<Context>& choice : list)
        if (name == choice.name) {
            choice.enabled.store(on, std::memory_order_relaxed);
            return true;
        }
    return false;
}

// Each level's list (RunChoices.cpp, LineChoices.cpp, PageChoices.cpp).
std::vector<std::string> RunChoiceNames();
bool SwitchRunChoice(std::string_view name, bool on);
std::vector<std::string> LineChoiceNames();
bool SwitchLineChoice(std::string_view name, bool on);
std::vector<std::string> PageChoiceNames();
bool SwitchPageChoice(std::string_view name, bool on);

} // namespace choose
