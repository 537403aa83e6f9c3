#include "platform/vcl/Classes.h"

#include "platform/vcl/SysUtils.h"
#include "platform/win32/CodePage.h"

#include <QFile>
#include <algorithm>

// ---------------------------------------------------------------- TStringList

int TStringList::compare(const QString& a, const QString& b) const {
  return QString::compare(a, b, caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive);
}

void TStringList::SetString(int i, const QString& s) { items.at(static_cast<size_t>(i)).text = s; }

int TStringList::AddObject(const QString& s, void* object) {
  if (!sorted) {
    items.push_back({s, object});
    return Count() - 1;
  }
  int index = 0;
  if (Find(s, index)) {
    if (duplicates == dupIgnore) return index;
    if (duplicates == dupError) throw Exception(QStringLiteral("String list does not allow duplicates"));
  }
  items.insert(items.begin() + index, Item{s, object});
  return index;
}

void TStringList::Insert(int index, const QString& s) {
  if (sorted) throw Exception(QStringLiteral("Operation not allowed on sorted list"));
  if (index < 0 || index > Count()) throw Exception(QStringLiteral("List index out of bounds (%1)").arg(index));
  items.insert(items.begin() + index, Item{s, nullptr});
}

void TStringList::Delete(int index) {
  if (index < 0 || index >= Count()) throw Exception(QStringLiteral("List index out of bounds (%1)").arg(index));
  items.erase(items.begin() + index);
}

void TStringList::Exchange(int a, int b) {
  std::swap(items.at(static_cast<size_t>(a)), items.at(static_cast<size_t>(b)));
}

void TStringList::Assign(const TStringList& other) { *this = other; }

int TStringList::IndexOf(const QString& s) const {
  if (sorted) {
    int index = 0;
    return Find(s, index) ? index : -1;
  }
  for (int i = 0; i < Count(); ++i)
    if (compare(items[static_cast<size_t>(i)].text, s) == 0) return i;
  return -1;
}

int TStringList::IndexOfName(const QString& name) const {
  for (int i = 0; i < Count(); ++i) {
    const QString& t = items[static_cast<size_t>(i)].text;
    const qsizetype eq = t.indexOf(QLatin1Char('='));
    if (eq >= 0 &&
        QString::compare(QStringView(t).left(eq), name, caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive) == 0)
      return i;
  }
  return -1;
}

QString TStringList::Names(int i) const {
  const QString& t = (*this)[i];
  const qsizetype eq = t.indexOf(QLatin1Char('='));
  return eq >= 0 ? t.left(eq) : QString();
}

QString TStringList::ValueFromIndex(int i) const {
  const QString& t = (*this)[i];
  const qsizetype eq = t.indexOf(QLatin1Char('='));
  return eq >= 0 ? t.mid(eq + 1) : QString();
}

QString TStringList::Values(const QString& name) const {
  const int i = IndexOfName(name);
  return i >= 0 ? ValueFromIndex(i) : QString();
}

void TStringList::SetValue(const QString& name, const QString& value) {
  const int i = IndexOfName(name);
  if (value.isEmpty()) {
    if (i >= 0) Delete(i);
    return;
  }
  const QString line = name + QLatin1Char('=') + value;
  if (i >= 0)
    SetString(i, line);
  else
    Add(line);
}

QString TStringList::Text() const {
  QString out;
  qsizetype total = 0;
  for (const auto& it : items)
    total += it.text.size() + 2;
  out.reserve(total);
  for (const auto& it : items) {
    out += it.text;
    out += QLatin1String("\r\n");
  }
  return out;
}

void TStringList::SetText(const QString& text) {
  items.clear();
  const qsizetype n = text.size();
  qsizetype i = 0;
  while (i < n) {
    const qsizetype start = i;
    while (i < n && text[i] != QLatin1Char('\r') && text[i] != QLatin1Char('\n'))
      ++i;
    const QString line = text.mid(start, i - start);
    if (sorted)
      Add(line);
    else
      items.push_back({line, nullptr});
    if (i < n && text[i] == QLatin1Char('\r')) ++i;
    if (i < n && text[i] == QLatin1Char('\n')) ++i;
  }
}

QString TStringList::CommaText() const {
  QStringList parts;
  for (const auto& it : items) {
    const QString& s = it.text;
    bool quote = s.isEmpty() && Count() == 1;
    for (QChar c : s)
      if (c.unicode() <= ' ' || c == QLatin1Char(',') || c == QLatin1Char('"')) quote = true;
    if (quote) {
      QString q = s;
      q.replace(QLatin1Char('"'), QLatin1String("\"\""));
      parts << QLatin1Char('"') + q + QLatin1Char('"');
    } else {
      parts << s;
    }
  }
  return parts.join(QLatin1Char(','));
}

void TStringList::SetCommaText(const QString& text) {
  items.clear();
  qsizetype i = 0;
  const qsizetype n = text.size();
  auto skipBlanks = [&] {
    while (i < n && text[i].unicode() <= ' ')
      ++i;
  };
  skipBlanks();
  while (i < n) {
    QString value;
    if (text[i] == QLatin1Char('"')) {
      ++i;
      while (i < n) {
        if (text[i] == QLatin1Char('"')) {
          if (i + 1 < n && text[i + 1] == QLatin1Char('"')) {
            value += QLatin1Char('"');
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        value += text[i++];
      }
    } else {
      while (i < n && text[i].unicode() > ' ' && text[i] != QLatin1Char(','))
        value += text[i++];
    }
    Add(value);
    skipBlanks();
    if (i < n && text[i] == QLatin1Char(',')) {
      ++i;
      skipBlanks();
      if (i == n) Add(QString());
    }
  }
}

void TStringList::SetSorted(bool on) {
  if (on && !sorted) {
    sorted = true;
    Sort();
  } else {
    sorted = on;
  }
}

void TStringList::SetCaseSensitive(bool on) {
  if (on == caseSensitive) return;
  caseSensitive = on;
  if (sorted) Sort();
}

void TStringList::Sort() {
  std::stable_sort(items.begin(), items.end(),
                   [this](const Item& a, const Item& b) { return compare(a.text, b.text) < 0; });
}

bool TStringList::Find(const QString& s, int& index) const {
  int lo = 0, hi = Count() - 1;
  bool found = false;
  while (lo <= hi) {
    const int mid = (lo + hi) / 2;
    const int c = compare(items[static_cast<size_t>(mid)].text, s);
    if (c < 0) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
      if (c == 0) {
        found = true;
        if (duplicates != dupAccept) lo = mid;
      }
    }
  }
  index = lo;
  return found;
}

QByteArray TStringList::toBytes() const { return ol::text::encodeAnsi(Text()); }

void TStringList::fromBytes(const QByteArray& bytes) {
  QByteArray b = bytes;
  if (b.startsWith("\xEF\xBB\xBF")) b.remove(0, 3);
  SetText(ol::text::decodeAnsi(b));
}

void TStringList::LoadFromFile(const QString& fileName) {
  QFile f(fileName);
  if (!f.open(QIODevice::ReadOnly))
    throw Exception(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, f.errorString()));
  const qint64 size = f.size();
  if (size > kMaxTextFileSize)
    throw Exception(QStringLiteral("File \"%1\" is larger than %2 MB.").arg(fileName).arg(kMaxTextFileSize >> 20));
  fromBytes(f.read(size));
}

void TStringList::SaveToFile(const QString& fileName) const {
  QFile f(fileName);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
    throw Exception(QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, f.errorString()));
  const QByteArray bytes = toBytes();
  if (f.write(bytes) != bytes.size() || !f.flush())
    throw Exception(QStringLiteral("Cannot write file \"%1\". %2").arg(fileName, f.errorString()));
}

bool TStringList::Equals(const TStringList& other) const {
  if (Count() != other.Count()) return false;
  for (int i = 0; i < Count(); ++i)
    if (items[static_cast<size_t>(i)].text != other.items[static_cast<size_t>(i)].text) return false;
  return true;
}

// ---------------------------------------------------------------- TMemIniFile

TMemIniFile::TMemIniFile(const QString& name) : fileName(name) { loadFromDisk(); }

void TMemIniFile::loadFromDisk() {
  Clear();
  bLoadRefused = false;
  if (fileName.isEmpty()) return;
  QFile f(fileName);
  if (!f.exists() || !f.open(QIODevice::ReadOnly)) return;
  const qint64 size = f.size();
  bLoadRefused = size > kMaxTextFileSize;
  if (bLoadRefused) return;
  // Read no more than the size just checked even when the file grows
  // meanwhile; asking for the whole limit would allocate and clear it on
  // every load.
  setBytes(f.read(size));
}

namespace {
// The key of an ini line: what stands before its first "="; none without one.
bool lineKey(const QString& line, QString& key) {
  const qsizetype eq = line.indexOf(QLatin1Char('='));
  if (eq < 0) return false;
  key = line.left(eq).toCaseFolded();
  return true;
}
} // namespace

// A section of a few keys is searched line by line: an index of its own would
// cost more than it saves, in memory and in the time to build it.
constexpr int kKeysIndexedFrom = 16;

int TMemIniFile::Section::indexOfKey(const QString& key) const {
  if (lines.Count() < kKeysIndexedFrom) return lines.IndexOfName(key);
  return keys.value(key.toCaseFolded(), -1);
}

void TMemIniFile::Section::addLine(const QString& line) {
  const int index = lines.Add(line);
  if (lines.Count() == kKeysIndexedFrom) return reindex();
  QString key;
  if (lines.Count() > kKeysIndexedFrom && lineKey(line, key) && !keys.contains(key)) keys.insert(key, index);
}

void TMemIniFile::Section::reindex() {
  keys.clear();
  if (lines.Count() < kKeysIndexedFrom) return;
  QString key;
  for (int i = 0; i < lines.Count(); ++i)
    if (lineKey(lines[i], key) && !keys.contains(key)) keys.insert(key, i);
}

int TMemIniFile::indexOfSection(const QString& name) const { return sectionIndex.value(name.toCaseFolded(), -1); }

TMemIniFile::Section& TMemIniFile::addSection(const QString& name) {
  const int i = indexOfSection(name);
  if (i >= 0) return sections[static_cast<size_t>(i)];
  sectionIndex.insert(name.toCaseFolded(), static_cast<int>(sections.size()));
  sections.push_back({name, {}, {}});
  return sections.back();
}

void TMemIniFile::reindexSections() {
  sectionIndex.clear();
  for (size_t i = 0; i < sections.size(); ++i)
    sectionIndex.insert(sections[i].name.toCaseFolded(), static_cast<int>(i));
}

void TMemIniFile::Clear() {
  sections.clear();
  sectionIndex.clear();
}

void TMemIniFile::addLine(Section* current, const QString& rawLine) {
  const QString s = rawLine.trimmed();
  if (s.isEmpty() || s.startsWith(QLatin1Char(';'))) return;
  if (s.startsWith(QLatin1Char('[')) && s.endsWith(QLatin1Char(']'))) return; // handled by caller
  if (!current) return;                                                       // lines before any section
  const qsizetype eq = s.indexOf(QLatin1Char('='));
  if (eq > 0)
    current->addLine(s.left(eq).trimmed() + QLatin1Char('=') + s.mid(eq + 1));
  else
    current->addLine(s);
}

void TMemIniFile::setBytes(const QByteArray& raw) {
  Clear();
  QByteArrayView bytes(raw);
  if (bytes.startsWith("\xEF\xBB\xBF")) bytes = bytes.sliced(3);
  Section* current = nullptr;
  qsizetype i = 0;
  const qsizetype n = bytes.size();
  while (i < n) {
    const qsizetype start = i;
    while (i < n && bytes[i] != '\r' && bytes[i] != '\n')
      ++i;
    const QString line = ol::text::decodeAnsi(bytes.data() + start, i - start).trimmed();
    if (i < n && bytes[i] == '\r') ++i;
    if (i < n && bytes[i] == '\n') ++i;
    if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
      current = &addSection(line.mid(1, line.size() - 2).trimmed());
      continue;
    }
    addLine(current, line);
  }
}

void TMemIniFile::SetStrings(const TStringList& list) {
  Clear();
  Section* current = nullptr;
  for (int i = 0; i < list.Count(); ++i) {
    const QString line = list[i].trimmed();
    if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
      current = &addSection(line.mid(1, line.size() - 2).trimmed());
      continue;
    }
    addLine(current, line);
  }
}

void TMemIniFile::GetStrings(TStringList& list) const {
  list.Clear();
  for (const auto& s : sections) {
    list.Add(QLatin1Char('[') + s.name + QLatin1Char(']'));
    for (int i = 0; i < s.lines.Count(); ++i)
      list.Add(s.lines[i]);
    list.Add(QString());
  }
}

QString TMemIniFile::ReadString(const QString& section, const QString& ident, const QString& def) const {
  const int si = indexOfSection(section);
  if (si < 0) return def;
  const Section& s = sections[static_cast<size_t>(si)];
  const int li = s.indexOfKey(ident);
  return li >= 0 ? decodeValue(s.lines.ValueFromIndex(li)) : def;
}

void TMemIniFile::WriteString(const QString& section, const QString& ident, const QString& value) {
  Section& s = addSection(section);
  const QString line = ident + QLatin1Char('=') + encodeValue(value);
  const int li = s.indexOfKey(ident);
  if (li >= 0)
    s.lines.SetString(li, line);
  else
    s.addLine(line);
}

int TMemIniFile::ReadInteger(const QString& section, const QString& ident, int def) const {
  const QString s = ReadString(section, ident, QString());
  if (s.isEmpty()) return def;
  return StrToIntDef(s, def);
}

void TMemIniFile::WriteInteger(const QString& section, const QString& ident, int value) {
  WriteString(section, ident, QString::number(value));
}

bool TMemIniFile::ReadBool(const QString& section, const QString& ident, bool def) const {
  return ReadInteger(section, ident, def ? 1 : 0) != 0;
}

void TMemIniFile::WriteBool(const QString& section, const QString& ident, bool value) {
  WriteString(section, ident, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TMemIniFile::ReadSection(const QString& section, TStringList& keys) const {
  keys.Clear();
  const int si = indexOfSection(section);
  if (si < 0) return;
  const TStringList& lines = sections[static_cast<size_t>(si)].lines;
  for (int i = 0; i < lines.Count(); ++i) {
    const QString name = lines.Names(i);
    if (!name.isEmpty()) keys.Add(name);
  }
}

void TMemIniFile::ReadSections(TStringList& list) const {
  list.Clear();
  for (const auto& s : sections)
    list.Add(s.name);
}

void TMemIniFile::ReadSectionValues(const QString& section, TStringList& out) const {
  out.Clear();
  const int si = indexOfSection(section);
  if (si >= 0) out.Assign(sections[static_cast<size_t>(si)].lines);
}

bool TMemIniFile::SectionExists(const QString& section) const { return indexOfSection(section) >= 0; }

bool TMemIniFile::ValueExists(const QString& section, const QString& ident) const {
  const int si = indexOfSection(section);
  return si >= 0 && sections[static_cast<size_t>(si)].indexOfKey(ident) >= 0;
}

void TMemIniFile::EraseSection(const QString& section) {
  const int si = indexOfSection(section);
  if (si < 0) return;
  sections.erase(sections.begin() + si);
  reindexSections();
}

void TMemIniFile::DeleteKey(const QString& section, const QString& ident) {
  const int si = indexOfSection(section);
  if (si < 0) return;
  Section& s = sections[static_cast<size_t>(si)];
  const int li = s.indexOfKey(ident);
  if (li < 0) return;
  s.lines.Delete(li);
  s.reindex();
}

void TMemIniFile::Rename(const QString& newFileName, bool reload) {
  fileName = newFileName;
  if (reload) loadFromDisk();
}

void TMemIniFile::UpdateFile() {
  TStringList list;
  GetStrings(list);
  list.SaveToFile(fileName);
}
