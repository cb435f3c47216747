#include "OptionScan.h"

#include <getopt.h>

#include <algorithm>
#include <optional>

namespace pcat::civsim {
namespace {

using Kind = OptionItem::Kind;

// What getopt_long returns for a form: its letter, or for one without a
// letter a code past every letter. 1 stands for a word that is no option.
constexpr int kFirstLongCode = 256;
constexpr int kNotAnOption = 1;

int CodeOf(std::span<const OptionForm> forms, std::size_t index) {
  return forms[index].letter ? forms[index].letter : kFirstLongCode + static_cast<int>(index);
}

std::optional<std::size_t> FormOfCode(std::span<const OptionForm> forms, int code) {
  for (std::size_t i = 0; code != 0 && i < forms.size(); ++i) {
    if (CodeOf(forms, i) == code) return i;
  }
  return std::nullopt;
}

// getopt_long takes a long name cut short while it fits one form alone, and
// refuses a shorter cut as it refuses an unknown name.
bool IsAmbiguous(std::span<const OptionForm> forms, std::string_view word) {
  if (!word.starts_with("--")) return false;
  const std::string_view cut = word.substr(2, word.find('=') - 2);
  return std::count_if(forms.begin(), forms.end(), [&](const OptionForm& s) { return s.name.starts_with(cut); }) > 1;
}

OptionItem ItemOf(int code, std::span<const OptionForm> forms, const char* lastWord) {
  if (code == kNotAnOption) return {Kind::NotAnOption, 0, optarg};
  if (code == ':' || code == '?') {
    // optopt names the form whose value was missing or unwanted, or the
    // unknown letter; 0 for an unknown or ambiguous long name.
    if (const auto form = FormOfCode(forms, optopt)) {
      return {code == ':' ? Kind::MissingValue : Kind::UnwantedValue, *form, {}};
    }
    if (optopt != 0) return {Kind::Unknown, 0, std::string("-") + static_cast<char>(optopt)};
    return {IsAmbiguous(forms, lastWord) ? Kind::Ambiguous : Kind::Unknown, 0, lastWord};
  }
  if (const auto form = FormOfCode(forms, code)) return {Kind::Option, *form, optarg ? optarg : ""};
  return {Kind::Unknown, 0, lastWord};
}

}  // namespace

std::vector<OptionItem> ScanOptions(std::span<const std::string_view> args, std::span<const OptionForm> forms) {
  // getopt_long may reorder the words it is given and keeps its place in
  // globals: it gets a copy, starts afresh (optind 0) and prints nothing.
  std::vector<std::string> words{"civsim"};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(words.size());

  std::vector<std::string> names(forms.size());
  std::vector<option> longOptions;
  // '-': every word in the order given, none moved; ':': a missing value is
  // told apart from an unknown option.
  std::string letters = "-:";
  for (std::size_t i = 0; i < forms.size(); ++i) {
    names[i] = forms[i].name;
    const int hasArg = forms[i].takesValue ? required_argument : no_argument;
    longOptions.push_back({names[i].c_str(), hasArg, nullptr, CodeOf(forms, i)});
    if (forms[i].letter) letters += std::string(1, forms[i].letter) + (forms[i].takesValue ? ":" : "");
  }
  longOptions.push_back({});

  optind = 0;
  opterr = 0;
  std::vector<OptionItem> items;
  for (int code; (code = getopt_long(argc, argv.data(), letters.c_str(), longOptions.data(), nullptr)) != -1;) {
    items.push_back(ItemOf(code, forms, argv[static_cast<std::size_t>(optind - 1)]));
  }
  // The words after "--" end the options; they are no options either.
  for (int i = optind; i < argc; ++i) items.push_back({Kind::NotAnOption, 0, words[static_cast<std::size_t>(i)]});
  return items;
}

}  // namespace pcat::civsim
