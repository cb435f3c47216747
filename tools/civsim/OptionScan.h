// A command line read through getopt_long: each word comes back as one item,
// in the order given. getopt's global state and its return codes stay in
// OptionScan.cpp.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pcat::civsim {

struct OptionForm {
  std::string_view name;  // the long form, without "--"
  char letter;            // the short form after "-"; 0: none
  bool takesValue;        // "--name VALUE" or "--name=VALUE"
};

struct OptionItem {
  enum class Kind {
    Option,         // form `option` with `text` as its value ("" when it takes none)
    MissingValue,   // form `option` came last, without its value
    UnwantedValue,  // "--name=VALUE" for form `option`, which takes none
    Unknown,        // `text`: an option of no form
    Ambiguous,      // `text`: a long name cut short that fits several forms
    NotAnOption,    // `text`: a word that is no option at all
  } kind;
  std::size_t option = 0;
  std::string text;
};

std::vector<OptionItem> ScanOptions(std::span<const std::string_view> args, std::span<const OptionForm> forms);

}  // namespace pcat::civsim
