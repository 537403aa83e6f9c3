// The decoders' progress: a hook called on the user-interface thread now and
// then (every 50 ms or so) while a large picture is decoded there, so the
// program can keep its windows answering during a long open, and can stop
// the decode when it is told to end meanwhile.
#pragma once
#include <functional>

// Installs the hook, which answers whether the decode goes on; an empty
// function removes it. A throw from it is swallowed (the decode goes on).
void setDecodingProgress(std::function<bool()> progress);
// The decoders' side: calls the hook when its time has come (cheap); false
// when the decode is to stop, which the decoder then fails.
[[nodiscard]] bool decodingProgress() noexcept;
