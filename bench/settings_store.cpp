// The settings store's hot paths: every option change saves the whole
// options form and flushes the file, and every dialog that closes flushes
// it too, mostly with nothing changed. Both run on the user-interface thread
// while the user waits.
#include "base/uFormOptions.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// A settings file the size of a long-used one: 60 style sections of 40 keys.
void fillStyles(TRegistryOptions& store) {
  for (int s = 0; s < 60; ++s)
    for (int k = 0; k < 40; ++k)
      store.pIniFile->WriteInteger(settingsRoot() + QStringLiteral("\\Styles\\Style %1").arg(s),
                                   QStringLiteral("shape.value%1").arg(k), k * s);
}

void BM_FlushWithNothingChanged(benchmark::State& state) {
  QTemporaryDir dir;
  TRegistryOptions store(nullptr, settingsRoot(), dir.filePath(QStringLiteral("ol_settings.ini")));
  fillStyles(store);
  store.pIniFile->UpdateFile(); // the one write
  for (auto _ : state) store.pIniFile->UpdateFile();
}
BENCHMARK(BM_FlushWithNothingChanged)->Unit(benchmark::kMillisecond);

void BM_SaveOptionsFormAfterOneChange(benchmark::State& state) {
  QTemporaryDir dir;
  TForm form;
  form.setObjectName(QStringLiteral("VornikapOptions"));
  std::vector<TCheckBox*> checks;
  for (int i = 0; i < 200; ++i) {
    auto* c = new TCheckBox(&form);
    c->SetName(QStringLiteral("chkOption%1").arg(i));
    checks.push_back(c);
  }
  for (int i = 0; i < 50; ++i) {
    auto* e = new TEdit(&form);
    e->SetName(QStringLiteral("edtOption%1").arg(i));
    e->SetText(QStringLiteral("some text value %1").arg(i));
  }
  TRegistryOptions options(&form, settingsRoot(), dir.filePath(QStringLiteral("ol_settings.ini")));
  fillStyles(options);
  bool on = false;
  for (auto _ : state) {
    checks[7]->SetChecked(on = !on);
    options.save();
  }
}
BENCHMARK(BM_SaveOptionsFormAfterOneChange)->Unit(benchmark::kMillisecond);

} // namespace
