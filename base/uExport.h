// How the core library exports a name: extern "C" and visible, so hosts and
// tests find the exported globals and entry points under their plain names.
#pragma once

#define OLX_EXPORT extern "C" __attribute__((visibility("default")))
