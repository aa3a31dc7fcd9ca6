// Run by the build: the texts of the Linux face that list the settings,
// made from the settings table, the algorithm table and the built palettes,
// so that a new setting or algorithm reaches them without an edit here.
//
//   quorvane-face-texts xscreensaver TEMPLATE PALETTES NAMES OUTPUT
//     the XScreenSaver config: @WIDGETS_1@, @WIDGETS_2@ become the settings'
//     elements of the config's two columns, with a palette menu entry for
//     each palette the palette file holds (named from its source, NAMES)
//   quorvane-face-texts man TEMPLATE VERSION OUTPUT
//     a man page: @SETTINGS_SYNOPSIS@, @SETTINGS_OPTIONS@, @ALGORITHM_NAMES@
//     and @PROJECT_VERSION@
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "base/settings_table.h"
#include "kernels/algorithms/algorithm_table.h"

namespace {

// Lines that hold a list are filled to this width, as the pages were written.
constexpr std::size_t kFillWidth = 72;
// Marks a line to fill, and a space the fill may not break.
constexpr char kFillLine = '\x02';
// Reading words with operator>> does not split at this character, so the joined parts measure and
// move as one word; FillMarkedLines turns it into a space only after the split.
constexpr char kKeepTogether = '\x01';

// Replaces whatever text held. An empty file counts as read and gives an empty string, so a caller
// that needs a minimum size tests for it.
bool ReadAll(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// Whole or not at all: a build that stops leaves no half-written text.
bool WriteAll(const std::string& path, const std::string& text) {
  // Beside the output, so that the rename stays within one directory and swaps the finished text
  // in as one step.
  const std::string partial = path + ".new";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out << text;
    // The flush brings a failed write to light before the rename; on failure the earlier output
    // stays as it was. The block then closes the stream, so the rename moves a complete file.
    if (!out.flush()) return false;
  }
  return std::rename(partial.c_str(), path.c_str()) == 0;
}

// The search goes on behind the inserted value, so a value that contains name is not expanded
// again and the loop ends. name must not be empty, since an empty one matches everywhere.
void ReplaceAll(std::string& text, const std::string& name, const std::string& value) {
  for (std::size_t at = text.find(name); at != std::string::npos;
       at = text.find(name, at + value.size())) {
    text.replace(at, name.size(), value);
  }
}

// A man page's option name: every dash escaped.
std::string Roff(const char* name) {
  std::string out;
  for (const char* p = name; *p; ++p) out += *p == '-' ? std::string("\\-") : std::string(1, *p);
  return out;
}

// Fills each marked line to kFillWidth, breaking only at plain spaces.
std::string FillMarkedLines(const std::string& text) {
  std::string out;
  std::istringstream lines(text);
  std::string line;
  bool first = true;
  while (std::getline(lines, line)) {
    if (!first) out += '\n';
    first = false;
    // Lines without the mark, such as the template's own roff requests, pass through with their
    // spacing untouched.
    if (line.find(kFillLine) == std::string::npos) {
      out += line;
      continue;
    }
    // The mark may stand anywhere in the line, because a list is often inserted behind other text;
    // the whole line is then filled.
    line.erase(std::remove(line.begin(), line.end(), kFillLine), line.end());
    std::istringstream words(line);
    std::string word;
    std::string current;
    while (words >> word) {
      std::replace(word.begin(), word.end(), kKeepTogether, ' ');
      // The 1 is the joining space: 60 characters and a word of 11 make 72 and stay together, a
      // word of 12 starts a new line. A word longer than the width gets a line to itself, and the
      // empty test keeps a blank line from preceding it.
      if (!current.empty() && current.size() + 1 + word.size() > kFillWidth) {
        out += current + '\n';
        current.clear();
      }
      current += (current.empty() ? "" : " ") + word;
    }
    out += current;
  }
  // getline does not tell whether the last line ended in a newline, so the text's own ending is
  // restored here.
  if (!text.empty() && text.back() == '\n') out += '\n';
  return out;
}

// Picks the rows that offered accepts and orders them by the given place field, so both outputs
// share one selection. The result points at the table's rows instead of copying them, and rows
// with equal places keep the table's order.
std::vector<const SettingRow*> RowsWith(bool (*offered)(const SettingRow&),
                                        int SettingFaces::*place) {
  std::vector<const SettingRow*> rows;
  for (std::size_t k = 0; k < kSettingRowCount; ++k) {
    if (offered(SettingRows()[k])) rows.push_back(&SettingRows()[k]);
  }
  std::stable_sort(rows.begin(), rows.end(), [place](const SettingRow* a, const SettingRow* b) {
    return a->faces.*place < b->faces.*place;
  });
  return rows;
}

// ---- The XScreenSaver config -------------------------------------------------

struct PaletteEntry {
  // Counted from 0 in file order; it becomes both the menu entry's id and the argument passed to
  // the option.
  int index;
  std::string label;
};

// The palettes the file holds (its count, of whole blocks only), labelled
// with the names of the palette source's lines.
bool PaletteEntries(const std::string& palettes, const std::string& names,
                    std::vector<PaletteEntry>& entries) {
  std::string data;
  std::string source;
  if (!ReadAll(palettes, data) || data.size() < 4) return false;
  if (!ReadAll(names, source)) return false;
  // The count is the first four bytes, lowest first: 44, 1, 0, 0 gives 44 + 256 = 300. Going
  // through unsigned char keeps a byte of 128 or more from being sign-extended over the others.
  const std::int32_t count = static_cast<std::int32_t>(
      static_cast<std::uint32_t>(static_cast<unsigned char>(data[0])) |
      static_cast<std::uint32_t>(static_cast<unsigned char>(data[1])) << 8 |
      static_cast<std::uint32_t>(static_cast<unsigned char>(data[2])) << 16 |
      static_cast<std::uint32_t>(static_cast<unsigned char>(data[3])) << 24);
  // Each palette takes 1024 bytes after the four of the count. A count of 20 in a file of 10244
  // bytes offers (10244 - 4) / 1024 = 10, and a negative count offers none.
  const long long offered =
      std::min<long long>(std::max(count, 0), static_cast<long long>((data.size() - 4) / 1024));
  std::vector<std::string> labels;
  std::istringstream lines(source);
  std::string line;
  while (std::getline(lines, line)) {
    // Only lines with a colon name a palette. Names pair with palettes by position alone, so the
    // source must list them in the order of the built file.
    if (line.empty() || line[0] == '#' || line.find(':') == std::string::npos) continue;
    std::string name = line.substr(0, line.find(':'));
    // Markup the config's attribute cannot hold.
    ReplaceAll(name, "&", "and");
    name.erase(std::remove_if(name.begin(), name.end(),
                              [](char c) { return c == '<' || c == '>' || c == '"'; }),
               name.end());
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!name.empty() && blank(name.back())) name.pop_back();
    name.erase(name.begin(), std::find_if_not(name.begin(), name.end(), blank));
    // Kept even when nothing is left of the name, since dropping it would shift every later name
    // to the wrong palette.
    labels.push_back(name);
  }
  for (int k = 0; k < offered; ++k) {
    std::string label = "Palette " + std::to_string(k);
    // The palette file decides how many entries there are: surplus names are ignored, and a
    // palette without a name shows its number only.
    if (k < static_cast<int>(labels.size())) label += ": " + labels[k];
    entries.push_back({k, label});
  }
  return !entries.empty();
}

// Fills both menus into the row's widget text; a placeholder the text does not contain simply has
// no effect.
std::string Widget(const SettingRow& row, const std::vector<PaletteEntry>& palettes) {
  std::string text = FaceText(row, row.faces.widget);
  const std::string option = std::string("-") + (row.faces.option ? row.faces.option : "");
  std::string algorithms;
  for (const ColoringAlgorithm& a : kColoringAlgorithms) {
    algorithms += std::string(algorithms.empty() ? "" : "\n") + "        <option id=\"" +
                  a.configId + "\" _label=\"" + a.name + "\" arg-set=\"" + option + " " +
                  std::to_string(a.index) + "\"/>";
  }
  std::string menu;
  for (const PaletteEntry& p : palettes) {
    const std::string k = std::to_string(p.index);
    menu += std::string(menu.empty() ? "" : "\n") + "        <option id=\"palette-" + k +
            "\" _label=\"" + p.label + "\" arg-set=\"" + option + " " + k + "\"/>";
  }
  ReplaceAll(text, "{algorithms}", algorithms);
  ReplaceAll(text, "{palettes}", menu);
  return text;
}

int XScreenSaverConfig(const std::string& templatePath, const std::string& palettes,
                       const std::string& names, const std::string& output) {
  std::string text;
  if (!ReadAll(templatePath, text)) {
    std::fprintf(stderr, "cannot read %s\n", templatePath.c_str());
    return 1;
  }
  std::vector<PaletteEntry> entries;
  if (!PaletteEntries(palettes, names, entries)) {
    std::fprintf(stderr, "%s holds no palette\n", palettes.c_str());
    return 1;
  }
  const auto rows = RowsWith([](const SettingRow& r) { return r.faces.widget != nullptr; },
                             &SettingFaces::widgetPlace);
  for (int column = 1; column <= 9; ++column) {
    std::string widgets;
    for (const SettingRow* row : rows) {
      // The tens of widgetPlace choose the column and the rest orders the widgets within it: 23
      // lands in column 2, after 21. A place below 10 or above 99 appears in no column.
      if (row->faces.widgetPlace / 10 != column) continue;
      widgets += (widgets.empty() ? "" : "\n\n") + Widget(*row, entries);
    }
    // A column without widgets still has its marker removed.
    ReplaceAll(text, "@WIDGETS_" + std::to_string(column) + "@", widgets);
  }
  return WriteAll(output, text) ? 0 : 1;
}

// ---- The man pages -----------------------------------------------------------

std::string Synopsis(const SettingRow& row) {
  const SettingFaces& f = row.faces;
  // A synopsis written out in the table takes precedence over the generated forms.
  if (f.manSynopsis != nullptr) return f.manSynopsis;
  if (row.kind == SettingKind::flag) {
    std::string line = ".RB [ \\-" + Roff(f.option);
    // The .RB macro alternates roman and bold by argument, so the quotes hold the bar and its
    // spaces together as one roman argument between two bold options.
    if (f.falseOption != nullptr) line += " \" | \" \\-" + Roff(f.falseOption);
    return line + " ]";
  }
  // Rows that take a value must have optionValue set, as a null pointer cannot be appended.
  return ".RB [ \\-" + Roff(f.option) + "\n.IR " + f.optionValue + " ]";
}

std::string ManEntry(const SettingRow& row) {
  const SettingFaces& f = row.faces;
  std::string head;
  if (row.kind == SettingKind::flag) {
    head = ".BR \\-" + Roff(f.option);
    if (f.falseOption != nullptr) head += " \", \" \\-" + Roff(f.falseOption);
    if (f.falseAlias != nullptr) head += " \", \" \\-" + Roff(f.falseAlias);
  } else {
    // .BI joins its arguments without a space, so the one between option and value is placed
    // inside the quotes.
    head = ".BI \\-" + Roff(f.option) + " \" " + f.optionValue + "\"";
  }
  std::string text = FaceText(row, f.manText ? f.manText : f.meaning);
  std::string algorithms(1, kFillLine);
  for (const ColoringAlgorithm& a : kColoringAlgorithms) {
    // Ties the number to the first word of the name, so a line cannot end in a bare number. The
    // comma rule relies on the entry with index 0 coming first in the table.
    algorithms += std::string(a.index == 0 ? "" : ", ") + std::to_string(a.index) + kKeepTogether +
                  "\"" + a.name + "\"";
  }
  ReplaceAll(text, "{algorithms}", algorithms);
  return ".TP\n" + head + "\n" + text;
}

int ManPage(const std::string& templatePath, const std::string& version,
            const std::string& output) {
  std::string text;
  if (!ReadAll(templatePath, text)) {
    std::fprintf(stderr, "cannot read %s\n", templatePath.c_str());
    return 1;
  }
  const auto rows = RowsWith([](const SettingRow& r) { return r.faces.option != nullptr; },
                             &SettingFaces::optionPlace);
  std::string synopsis;
  std::string entries;
  // One pass builds both texts, which keeps the synopsis and the option list in the same order.
  for (const SettingRow* row : rows) {
    synopsis += (synopsis.empty() ? "" : "\n") + Synopsis(*row);
    entries += (entries.empty() ? "" : "\n") + ManEntry(*row);
  }
  std::string names(1, kFillLine);
  for (const ColoringAlgorithm& a : kColoringAlgorithms) {
    names += std::string(a.index == 0 ? "" : ", ") + "\"" + a.name + "\"";
  }
  ReplaceAll(text, "@SETTINGS_SYNOPSIS@", synopsis);
  ReplaceAll(text, "@SETTINGS_OPTIONS@", entries);
  ReplaceAll(text, "@ALGORITHM_NAMES@", names);
  ReplaceAll(text, "@PROJECT_VERSION@", version);
  // Filling comes after every replacement, because the marks arrive with the inserted lists and
  // the line length is known only then.
  return WriteAll(output, FillMarkedLines(text)) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  // The sizes include the mode word: xscreensaver and four paths make 5. A wrong mode or count
  // falls through to the usage text and exit code 2, while a failed run gives 1.
  if (args.size() == 5 && args[0] == "xscreensaver") {
    return XScreenSaverConfig(args[1], args[2], args[3], args[4]);
  }
  if (args.size() == 4 && args[0] == "man") return ManPage(args[1], args[2], args[3]);
  std::fprintf(stderr,
               "usage: quorvane-face-texts xscreensaver TEMPLATE PALETTES NAMES OUTPUT\n"
               "       quorvane-face-texts man TEMPLATE VERSION OUTPUT\n");
  return 2;
}
