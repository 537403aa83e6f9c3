// The decoders' progress: a hook called on the user-interface thread now and
// then (every 50 ms or so) while a large picture is decoded there, so the
// program can keep its windows answering during a long open.
#pragma once
#include <functional>

// Installs the hook; an empty function removes it. A throw from it is
// swallowed.
void setDecodingProgress(std::function<void()> progress);
// The decoders' side: calls the hook when its time has come (cheap).
void decodingProgress() noexcept;
