/*
 * Plays the host's side of the core's C interface for the tests. The constructor finds the entry
 * point, init passes in the block, and the other methods call through the function pointers the
 * core wrote there, so init must succeed first. The block, the recorded calls and the hook are
 * static because the callback is a plain function without an object; two hosts alive together
 * would share them.
 */
#include "tests/app/FakeHost.h"

#include "platform/win32/CodePage.h"
#include "tests/support/TestUtil.h"

#include <QFile>
#include <dlfcn.h>
#include <gtest/gtest.h>

namespace ol::test {

_TCoreInterface FakeHost::block{};
std::vector<FakeHost::Call> FakeHost::calls;
std::function<void(const FakeHost::Call&)> FakeHost::onCall;

FakeHost::FakeHost() {
  handle = dlopen(QFile::encodeName(binPath(QStringLiteral("libOlx.so"))).constData(), RTLD_NOW | RTLD_LOCAL);
  // A failed load or lookup leaves initLibrary null, so check loaded() before init, which calls
  // through it without a test.
  if (handle) initLibrary = reinterpret_cast<InitFunc>(dlsym(handle, "_initLibrary"));
  calls.clear();
  onCall = nullptr;
}

FakeHost::~FakeHost() {
  onCall = nullptr;
  if (handle) dlclose(handle);
}

bool FakeHost::init(uintptr_t version, uint32_t size) {
  block = _TCoreInterface{};
  block.nVersion = version;
  return initLibrary(&block, size);
}

void FakeHost::callback(const char* command, const char16_t* argument) {
  Call call{QString::fromLatin1(command), ol::text::fromWide(argument)};
  // Recorded before the hook runs, and the hook gets the local copy: a hook that sends a command
  // can cause further callbacks, which may reallocate calls.
  calls.push_back(call);
  if (onCall) onCall(call);
}

void FakeHost::setHost() {
  THostCallback local = &FakeHost::callback; // the core copies it out at once
  block.pfnSetHost(&local);
  local = nullptr;
}

void FakeHost::setHostNull() { block.pfnSetHost(nullptr); }

bool FakeHost::command(const QString& name, uintptr_t a1, uintptr_t a2, uintptr_t a3) {
  const std::u16string text = ol::text::toWide(name);
  return block.pfnExecute(text.c_str(), a1, a2, a3);
}

bool FakeHost::command(const QString& name, const QString& a1, const QString& a2, const QString& a3) {
  // The strings stay named locals because command gets bare pointers into them. A null QString
  // becomes 0, an empty one a pointer to a terminator.
  const std::u16string s1 = ol::text::toWide(a1), s2 = ol::text::toWide(a2), s3 = ol::text::toWide(a3);
  auto word = [](const QString& q, const std::u16string& s) {
    return q.isNull() ? uintptr_t(0) : reinterpret_cast<uintptr_t>(s.c_str());
  };
  return command(name, word(a1, s1), word(a2, s2), word(a3, s3));
}

HDC FakeHost::getBitmapDC(int width, int height) {
  HDC dc = nullptr;
  const bool ok = command(QStringLiteral("getBitmapDC"), reinterpret_cast<uintptr_t>(&dc),
                          static_cast<uintptr_t>(static_cast<uint32_t>(width)),
                          static_cast<uintptr_t>(static_cast<uint32_t>(height)));
  EXPECT_TRUE(ok);
  return dc;
}

void FakeHost::deliver(const QString& url, const QString& title, int action, int flag) {
  const std::u16string u = ol::text::toWide(url), t = ol::text::toWide(title);
  block.pfnDeliverCapture(flag, u.c_str(), t.c_str(), action);
}

void FakeHost::shutdown() { block.pfnShutdown(); }

QStringList FakeHost::callsOf(const QString& command) {
  QStringList out;
  for (const Call& c : calls)
    if (c.command == command) out << c.argument;
  return out;
}

} // namespace ol::test
