#pragma once
// The process-wide state behind CRandomEx's draws, open to tests so they can
// check the seeding from a known state.

namespace randomex {

struct State {
    int millis = 0;     // millisecond field of the local time at the latest draw
    int counter = 0;    // draws made so far (wraps as a signed integer)
    int last = 0;       // the generator's result of the latest draw, 0..32767
};

State GetState();
void SetState(const State& state);

} // namespace randomex
