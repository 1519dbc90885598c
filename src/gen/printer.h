#pragma once
// Printer: emits generated C/C++ and Markdown from templates that read like
// the code they produce. A template is plain text with named holes:
//
//   static const VkStructureType $name$[] = {
//       $types$
//   };
//
// - `$name$` is replaced by the value of the variable `name`; `$$` is a
//   literal dollar sign.
// - A value is either text or a callback (a "function hole") that emits into
//   a fresh Printer, usually in a loop; the callback's output takes the hole's
//   place like a text value would.
// - A value with several lines is re-indented: every line after the first
//   starts at the hole's column (blank lines stay empty), except
//   preprocessor lines (first non-blank character `#`), which stay at
//   column 0 wherever the hole is.
// - A Verbatim value is inserted exactly as it is, never re-indented (raw
//   string literals, embedded JSON documents).
// - A hole alone on its line (only blanks around it) stands for whole lines:
//   a final line feed of the value is not doubled, and an empty value removes
//   the line, so a loop that emits nothing leaves no blank line behind.
// - A section is the lines between a line holding only `$?name$` and one
//   holding only `$/name$`: with `name` given as Printer::Keep{true} its
//   lines stay (the two marker lines go), with Keep{false} all of it goes.
//   One template thus holds the debug and the release form of a block.
//   Sections do not nest.
// - A hole naming a variable that was not given, a variable the template
//   never uses, an unclosed `$` and a section without its end are
//   programming errors: emit() throws PrinterError naming the template and
//   the variable.
//
// Values are inserted as they are: text from a profile file must go through
// the helpers of c_text.h (string literals, checked identifiers) first; the
// typed values (CIdentifier, CLiteral, CCode) can only be made that way.
#include <concepts>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "gen/c_text.h"
#include "gen/templates.h"

namespace caplume::gen {

class PrinterError : public std::logic_error {
  public:
    using std::logic_error::logic_error;
};

class Printer {
  public:
    using Callback = std::function<void(Printer&)>;

    // Text inserted without re-indentation.
    struct Verbatim {
        std::string text;
    };

    // Whether the sections of a name stay in the output.
    struct Keep {
        bool on;
    };

    // The value of one variable: text, a number (written in decimal), a
    // callback or a section switch.
    class Value {
      public:
        Value(std::string text) : v_(std::move(text)) {}
        Value(std::string_view text) : v_(std::string(text)) {}
        Value(const char* text) : v_(std::string(text)) {}
        Value(const CIdentifier& id) : v_(id.str()) {}
        Value(const CLiteral& literal) : v_(literal.str()) {}
        Value(const CCode& code) : v_(code.str()) {}
        Value(Verbatim verbatim) : v_(std::move(verbatim)) {}
        Value(Keep keep) : v_(keep) {}
        template <std::integral T>
        requires(!std::same_as<T, bool> && !std::same_as<T, char>) Value(T number)
            : v_(std::to_string(number)) {}
        template <class F>
        requires std::is_invocable_r_v<void, F&, Printer&> Value(F callback)
            : v_(Callback(std::move(callback))) {}

        const std::string* text() const { return std::get_if<std::string>(&v_); }
        const Callback* callback() const { return std::get_if<Callback>(&v_); }
        const Verbatim* verbatim() const { return std::get_if<Verbatim>(&v_); }
        const Keep* keep() const { return std::get_if<Keep>(&v_); }

      private:
        std::variant<std::string, Callback, Verbatim, Keep> v_;
    };

    struct Var {
        std::string_view name;
        Value value;
    };
    using Vars = std::vector<Var>;

    // Appends the template with its holes filled.
    void emit(const Template& templ, const Vars& vars = {});
    void emit(const Template& templ, std::initializer_list<Var> vars) { emit(templ, Vars(vars)); }
    // An inline template (short fragments written in the generator's code).
    void emit(std::string_view text, const Vars& vars = {}) { emit(Template{"<inline>", text}, vars); }
    void emit(std::string_view text, std::initializer_list<Var> vars) {
        emit(Template{"<inline>", text}, Vars(vars));
    }
    void emit(const char* text, std::initializer_list<Var> vars = {}) {
        emit(Template{"<inline>", text}, Vars(vars));
    }

    const std::string& text() const { return out_; }
    std::string take() { return std::move(out_); }
    // The output as code for a hole of another template.
    CCode take_code() { return CCode(std::move(out_)); }

  private:
    std::string out_;
};

// The text of one template with its holes filled, for a single fragment.
std::string render(const Template& templ, const Printer::Vars& vars = {});
inline std::string render(std::string_view text, const Printer::Vars& vars = {}) {
    return render(Template{"<inline>", text}, vars);
}
// The same as typed code.
CCode render_code(const Template& templ, const Printer::Vars& vars = {});
inline CCode render_code(std::string_view text, const Printer::Vars& vars = {}) {
    return render_code(Template{"<inline>", text}, vars);
}

}  // namespace caplume::gen
