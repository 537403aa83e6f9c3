// VCL's string list and in-memory ini file, with VCL's rules: CR LF text,
// look-ups that ignore case, 8-bit files read as UTF-8 with a Windows-1252
// fallback and written as UTF-8.
#pragma once
#include <QByteArray>
#include <QHash>
#include <QString>
#include <vector>

enum TDuplicates { dupIgnore, dupAccept, dupError };

// The largest text file the string list and the ini file read: far above any
// real settings file or list, far below what would exhaust memory.
constexpr qint64 kMaxTextFileSize = qint64(64) << 20;

class TStringList {
public:
  TStringList() = default;

  int Count() const { return static_cast<int>(items.size()); }
  const QString& operator[](int i) const { return items.at(static_cast<size_t>(i)).text; }
  QString Strings(int i) const { return items.at(static_cast<size_t>(i)).text; }
  void SetString(int i, const QString& s);
  void* Objects(int i) const { return items.at(static_cast<size_t>(i)).object; }
  void SetObject(int i, void* o) { items.at(static_cast<size_t>(i)).object = o; }

  // Returns the index of the new string; with Sorted and dupIgnore an existing
  // equal string's index; with dupError an Exception.
  int Add(const QString& s) { return AddObject(s, nullptr); }
  int AddObject(const QString& s, void* object);
  void Insert(int index, const QString& s);
  void Delete(int index);
  void Clear() { items.clear(); }
  void Exchange(int a, int b);
  void Assign(const TStringList& other);

  int IndexOf(const QString& s) const;
  int IndexOfName(const QString& name) const;
  // Name of "Name=Value" (empty when the line has no "=").
  QString Names(int i) const;
  QString ValueFromIndex(int i) const;
  QString Values(const QString& name) const;
  // As VCL's Values[] setter: an empty value removes the line.
  void SetValue(const QString& name, const QString& value);

  // Every string followed by CR LF.
  QString Text() const;
  // Splits at CR LF, CR or LF; a final line break adds no empty line.
  void SetText(const QString& text);
  QString CommaText() const;
  void SetCommaText(const QString& text);

  bool Sorted() const { return sorted; }
  void SetSorted(bool on);
  TDuplicates Duplicates() const { return duplicates; }
  void SetDuplicates(TDuplicates d) { duplicates = d; }
  bool CaseSensitive() const { return caseSensitive; }
  void SetCaseSensitive(bool on);
  void Sort();
  // Binary search on a sorted list: true and the index when found, otherwise
  // false and the insertion index.
  bool Find(const QString& s, int& index) const;

  QByteArray toBytes() const;
  void fromBytes(const QByteArray& bytes);
  // Throw Exception when the file cannot be read or written.
  void LoadFromFile(const QString& fileName);
  void SaveToFile(const QString& fileName) const;

  bool Equals(const TStringList& other) const;

private:
  struct Item {
    QString text;
    void* object = nullptr;
  };
  int compare(const QString& a, const QString& b) const;
  std::vector<Item> items;
  bool sorted = false;
  bool caseSensitive = false;
  TDuplicates duplicates = dupIgnore;
};

class TMemIniFile {
public:
  // Loads the file when it exists; a missing file gives an empty ini.
  explicit TMemIniFile(const QString& fileName);
  virtual ~TMemIniFile() = default;

  QString FileName() const { return fileName; }
  // The file was larger than kMaxTextFileSize and was not read.
  bool LoadRefused() const { return bLoadRefused; }

  QString ReadString(const QString& section, const QString& ident, const QString& def) const;
  void WriteString(const QString& section, const QString& ident, const QString& value);
  // Decimal, "$hex" or "0xhex"; anything else gives the default.
  int ReadInteger(const QString& section, const QString& ident, int def) const;
  void WriteInteger(const QString& section, const QString& ident, int value);
  bool ReadBool(const QString& section, const QString& ident, bool def) const;
  void WriteBool(const QString& section, const QString& ident, bool value);

  void ReadSection(const QString& section, TStringList& keys) const;
  void ReadSections(TStringList& sections) const;
  void ReadSectionValues(const QString& section, TStringList& lines) const;
  bool SectionExists(const QString& section) const;
  bool ValueExists(const QString& section, const QString& ident) const;
  void EraseSection(const QString& section);
  void DeleteKey(const QString& section, const QString& ident);

  // "[name]", its lines, an empty line, per section.
  void GetStrings(TStringList& list) const;
  void SetStrings(const TStringList& list);
  void Clear();
  void Rename(const QString& newFileName, bool reload);

  // Writes the whole text to the file; throws Exception on failure.
  virtual void UpdateFile();

protected:
  // How a value is kept after "=" and read back: unchanged here; a derived
  // class may encode text the line format cannot hold.
  virtual QString encodeValue(const QString& value) const { return value; }
  virtual QString decodeValue(const QString& stored) const { return stored; }

  void loadFromDisk();
  // Parses a file's bytes line by line, each line decoded on its own.
  void setBytes(const QByteArray& bytes);

private:
  // Sections and the keys of each are indexed by their case-folded names, so
  // a look-up costs the same however large the file is.
  struct Section {
    QString name;
    TStringList lines;
    QHash<QString, int> keys; // case-folded key -> its first line (larger sections)
    int indexOfKey(const QString& key) const;
    void addLine(const QString& line);
    void reindex();
  };
  int indexOfSection(const QString& name) const;
  Section& addSection(const QString& name);
  void addLine(Section* current, const QString& rawLine);
  void reindexSections();

  QString fileName;
  bool bLoadRefused = false;
  std::vector<Section> sections;
  QHash<QString, int> sectionIndex; // case-folded name -> index in sections
};
