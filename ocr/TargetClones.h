#pragma once
// Marks a function that gets an AVX2 copy beside the default one, picked when
// the program loads. Under ThreadSanitizer the picker runs instrumented before
// the sanitizer has started and crashes the program at load, so that build
// keeps the default copy only.
#if defined(__SANITIZE_THREAD__)
#define LUMICOR_AVX2_CLONES
#else
#define LUMICOR_AVX2_CLONES [[gnu::target_clones("avx2", "default")]]
#endif
