// A dialog with one settings control of every kind the settings store
// knows (each name prefix), as the settings and ".cfg" files of the
// harness and its seeds are read into and written from.
#pragma once
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"

namespace ol::fuzz {

// The section the harness reads, as the upload dialog's settings file has it.
inline QString settingsSection() { return QStringLiteral("\\Software\\Ordelune for Firefox\\Uploader"); }

inline TForm* settingsForm() {
  static TForm* form = [] {
    auto* f = new TForm(nullptr);
    f->setObjectName(QStringLiteral("SettingsForm"));
    const auto named = [](QWidget* w, const char* name) { w->setObjectName(QString::fromLatin1(name)); };
    named(new TUpDown(f), "spnCount");
    named(new TEdit(f), "edtAddress");
    named(new TMemo(f), "memDescription");
    auto* styles = new TComboBox(f);
    named(styles, "scbStyle");
    styles->SetStyle(csDropDown);
    named(new TCheckBox(f), "chkRemember");
    named(new TRadioButton(f), "radFirst");
    auto* list = new TComboBox(f);
    named(list, "cmbEngine");
    list->SetItems({QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")});
    named(new TColorBox(f), "clrFrame");
    named(new THotKey(f), "hotCapture");
    auto* fields = new TListView(f);
    named(fields, "lvPostFields");
    fields->AddColumn(QStringLiteral("Name"), 80);
    fields->AddColumn(QStringLiteral("Value"), 80);
    return f;
  }();
  return form;
}

} // namespace ol::fuzz
