#pragma once

// CAnsiString: a narrow text value over one std::string, with printf-style
// formatting, numbers as text, searching, trimming, case change, comparison
// with and without case, sub-strings and loading a file into memory.
//
// The text is UTF-8 bytes and may hold NUL bytes (after GetBuffer grew it).
// Positions and lengths are byte counts; -1 means "not found". Searching,
// case change (ASCII letters only, whatever the locale), trimming and
// replacing work byte by byte; MakeReverse keeps UTF-8 characters whole.
// Wherever a const char* is taken, null counts as the empty text unless said
// otherwise. Range errors throw std::out_of_range("invalid string position");
// nothing else throws but allocation failures.

#include <compare>
#include <cstdio>
#include <string>
#include <utility>

class CAnsiString
{
public:
    CAnsiString() = default;
    CAnsiString(const char* text);
    CAnsiString(std::string text) : m_text(std::move(text)) {}
    explicit CAnsiString(char c) : m_text(1, c) {}

    CAnsiString& operator=(const char* text);
    CAnsiString& operator=(const std::string& text);
    CAnsiString& operator=(char c);

    static CAnsiString FromString(const char* text) { return CAnsiString(text); }
    static CAnsiString FromString(const std::string& text) { return CAnsiString(text); }

    // Empties the text and releases its storage.
    void Clear();

    int GetLength() const { return static_cast<int>(m_text.size()); }
    bool IsEmpty() const { return m_text.empty(); }
    const char* GetString() const { return m_text.c_str(); }
    const std::string& GetStdString() const { return m_text; }
    char* GetBuffer() { return m_text.data(); }
    // First grows the text with NUL bytes to `length` bytes (never shrinks).
    // length + 1 bytes are writable, the last one for the terminating NUL.
    char* GetBuffer(int length);
    // Removes the trailing NUL bytes a C call left after writing through
    // GetBuffer; a text of NUL bytes only becomes empty.
    void TrimNul();

    char GetAt(int index) const;
    char operator[](int index) const { return GetAt(index); }
    void SetAt(int index, char c);

    // From `start` on (a negative start finds nothing); null text: -1.
    int Find(char c, int start = 0) const;
    int Find(const char* text, int start = 0) const;
    int FindLast(char c) const;
    int FindAnyOf(const char* set) const;

    // std::string's ordering: <0, 0, >0. Against a null text: 0 for an empty
    // string, else the first byte's value as a signed char.
    int Compare(const std::string& other) const { return m_text.compare(other); }
    int Compare(const CAnsiString& other) const { return Compare(other.m_text); }
    int Compare(const char* other) const;
    // An equality test ignoring ASCII case rather than an ordering: -1 when
    // the lengths differ, else the difference of the first unequal bytes
    // (lower-cased), reading no further than a NUL. A null text as Compare.
    int CompareNoCase(const std::string& other) const;
    int CompareNoCase(const CAnsiString& other) const { return CompareNoCase(other.m_text); }
    int CompareNoCase(const char* other) const;

    friend bool operator==(const CAnsiString& a, const CAnsiString& b) { return a.Compare(b) == 0; }
    friend bool operator==(const CAnsiString& a, const std::string& b) { return a.Compare(b) == 0; }
    friend bool operator==(const CAnsiString& a, const char* b) { return a.Compare(b) == 0; }
    friend std::strong_ordering operator<=>(const CAnsiString& a, const CAnsiString& b)
    {
        return a.Compare(b) <=> 0;
    }
    friend std::strong_ordering operator<=>(const CAnsiString& a, const std::string& b)
    {
        return a.Compare(b) <=> 0;
    }
    friend std::strong_ordering operator<=>(const CAnsiString& a, const char* b)
    {
        return a.Compare(b) <=> 0;
    }

    CAnsiString& Append(const char* text);
    CAnsiString& operator+=(const char* text) { return Append(text); }
    CAnsiString& operator+=(char c);
    CAnsiString& operator+=(const CAnsiString& other);
    // Appends only when the text is not empty (for separators).
    CAnsiString& AppendIfNotEmpty(const char* text);
    // Adds a non-empty item, preceded by the separator when the text already
    // holds something: "a", "b", "c" with "," give "a,b,c".
    CAnsiString& AppendWithSeparator(const char* item, const char* separator);

    // Insert before `index` (the length appends); beyond the length, or
    // negative: out_of_range. Both return the new length.
    int Insert(int index, char c);
    int Insert(int index, const char* text);
    // Erases up to `count` bytes from `index` when it lies in the text; a
    // negative index throws. Returns the new length.
    int Delete(int index, int count);
    // Removes every `c`; returns how many.
    int Remove(char c);
    void Replace(char from, char to);
    // Replaces every occurrence of `from` from the start, not searching the
    // inserted text again. 1 for an empty text; 0 for a null or empty `from`,
    // a null `to` or equal texts (nothing changed); -1 after a pass.
    int Replace(const char* from, const char* to);
    void MakeUpper();
    void MakeLower();
    void MakeReverse();

    // Remove the leading or trailing run of the byte (a space by default); a
    // text made only of it becomes empty.
    void TrimLeft(char c = ' ');
    void TrimRight(char c = ' ');
    // While the text begins (ends) with the whole `text`, remove it.
    void TrimLeft(const char* text);
    void TrimRight(const char* text);

    // n <= 0 gives the empty text, n beyond the length the whole text.
    std::string Left(int n) const;
    std::string Right(int n) const;
    // A negative start counts as 0; empty when start is at or beyond the end
    // or count <= 0.
    std::string Mid(int start) const;
    std::string Mid(int start, int count) const;

    friend std::string operator+(const CAnsiString& a, const CAnsiString& b) { return a.m_text + b.m_text; }
    friend std::string operator+(const CAnsiString& a, const std::string& b) { return a.m_text + b; }
    friend std::string operator+(const std::string& a, const CAnsiString& b) { return a + b.m_text; }
    friend std::string operator+(const CAnsiString& a, const char* b) { return b ? a.m_text + b : a.m_text; }
    friend std::string operator+(const char* a, const CAnsiString& b) { return a ? a + b.m_text : b.m_text; }
    friend std::string operator+(const CAnsiString& a, char b) { return a.m_text + b; }
    friend std::string operator+(char a, const CAnsiString& b) { return a + b.m_text; }

    // Replaces the text with the formatted one, of exactly the needed length.
    // Returns that length, or -1 (text unchanged) for a null format or one
    // that cannot be formatted.
    int Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // With "%d", "%u" or "%lf" when `format` is null.
    static CAnsiString FromInt(int value, const char* format = nullptr);
    static CAnsiString FromUInt(unsigned value, const char* format = nullptr);
    // The trailing zeros after a decimal point are dropped, keeping one digit
    // after it: 1.5 gives "1.5", 2 gives "2.0", 100 with "%.0f" gives "100".
    static CAnsiString FromDouble(double value, const char* format = nullptr);

    // Loads `length` bytes (0: all) from `offset` on; a file that cannot be
    // opened or read, or an offset at or beyond its end, gives the empty
    // text. Returns the new length.
    int LoadFromFile(const char* path, unsigned length);
    int LoadFromFile(const char* path, unsigned offset, unsigned length);
    int LoadFromFile(const wchar_t* path, unsigned length);
    int LoadFromFile(const wchar_t* path, unsigned offset, unsigned length);
    // The same from an open stream, which the call closes in every case: the
    // caller must not use or close it afterwards. A null stream gives 0. A
    // short read keeps the bytes read; more than the int range is refused.
    int LoadFromStream(FILE* stream, unsigned length);
    int LoadFromStream(FILE* stream, unsigned offset, unsigned length);

private:
    void TrimRunOf(char c, bool leading);

    std::string m_text;
};
