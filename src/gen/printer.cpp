#include "gen/printer.h"

#include <algorithm>

namespace caplume::gen {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Whether the text starts with a preprocessor line (blanks, then `#`).
bool is_preprocessor_line(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && is_blank(text[i])) ++i;
    return i < text.size() && text[i] == '#';
}

std::string where(const Template& t) { return "template '" + std::string(t.name) + "'"; }

// The current (last, unfinished) line of `out`.
std::string_view current_line(const std::string& out) {
    size_t nl = out.rfind('\n');
    return std::string_view(out).substr(nl == std::string::npos ? 0 : nl + 1);
}

// The indentation that puts text at the column where `line` ends: tabs are
// kept, every other character becomes a blank.
std::string indent_for(std::string_view line) {
    std::string indent(line);
    std::replace_if(
        indent.begin(), indent.end(), [](char c) { return c != '\t'; }, ' ');
    return indent;
}

class Renderer {
  public:
    Renderer(std::string& out, const Template& templ, const Printer::Vars& vars)
        : out_(out), t_(templ), vars_(vars), used_(vars.size(), false) {
        for (size_t i = 0; i < vars_.size(); ++i)
            for (size_t j = 0; j < i; ++j)
                if (vars_[i].name == vars_[j].name)
                    throw PrinterError(where(t_) + ": variable '" + std::string(vars_[i].name) +
                                       "' given twice");
    }

    void run() {
        std::string_view s = t_.text;
        size_t i = 0;
        while (i < s.size()) {
            size_t dollar = s.find('$', i);
            if (dollar == std::string_view::npos) {
                out_.append(s.substr(i));
                break;
            }
            out_.append(s.substr(i, dollar - i));
            if (dollar + 1 < s.size() && (s[dollar + 1] == '?' || s[dollar + 1] == '/')) {
                i = section_marker(dollar);
                continue;
            }
            size_t close = dollar + 1;
            while (close < s.size() && is_c_identifier_char(s[close])) ++close;
            if (close >= s.size() || s[close] != '$')
                throw PrinterError(where(t_) + ": '$' at offset " + std::to_string(dollar) +
                                   " does not open a hole (write $$ for a dollar sign)");
            if (close == dollar + 1) {  // "$$"
                out_.push_back('$');
                i = close + 1;
                continue;
            }
            i = substitute(s.substr(dollar + 1, close - dollar - 1), close + 1);
        }
        if (!open_section_.empty())
            throw PrinterError(where(t_) + ": section '" + open_section_ + "' has no end ($/" +
                               open_section_ + "$)");
        for (size_t k = 0; k < vars_.size(); ++k)
            if (!used_[k])
                throw PrinterError(where(t_) + ": variable '" + std::string(vars_[k].name) + "' is not used");
    }

  private:
    // A `$?name$` or `$/name$` marker at `dollar`, alone on its line; the
    // marker's line goes. A section that stays out is skipped up to its end
    // marker. Returns where the template continues.
    size_t section_marker(size_t dollar) {
        std::string_view s = t_.text;
        const bool opens = s[dollar + 1] == '?';
        size_t close = dollar + 2;
        while (close < s.size() && is_c_identifier_char(s[close])) ++close;
        std::string_view name = s.substr(dollar + 2, close - dollar - 2);
        std::string_view line = current_line(out_);
        size_t rest_end = close + 1;
        while (rest_end < s.size() && is_blank(s[rest_end])) ++rest_end;
        if (name.empty() || close >= s.size() || s[close] != '$' ||
            !std::all_of(line.begin(), line.end(), is_blank) || (rest_end < s.size() && s[rest_end] != '\n'))
            throw PrinterError(where(t_) + ": a section marker at offset " + std::to_string(dollar) +
                               " must be alone on its line ($?name$ ... $/name$)");
        out_.resize(out_.size() - line.size());
        size_t next = rest_end < s.size() ? rest_end + 1 : rest_end;
        if (!opens) {
            if (open_section_ != name)
                throw PrinterError(where(t_) + ": section end '" + std::string(name) + "' closes no section");
            open_section_.clear();
            return next;
        }
        if (!open_section_.empty())
            throw PrinterError(where(t_) + ": section '" + std::string(name) + "' inside section '" +
                               open_section_ + "'");
        if (keep(name)) {
            open_section_ = name;
            return next;
        }
        // Skip to the line after the end marker.
        const std::string end = "$/" + std::string(name) + "$";
        size_t at = s.find(end, next);
        if (at == std::string_view::npos)
            throw PrinterError(where(t_) + ": section '" + std::string(name) + "' has no end (" + end + ")");
        mark_holes_used(s.substr(next, at - next));
        size_t after = s.find('\n', at);
        return after == std::string_view::npos ? s.size() : after + 1;
    }

    // The holes of a dropped section need no value; a variable given for
    // them is not an unused one.
    void mark_holes_used(std::string_view text) {
        for (size_t i = text.find('$'); i != std::string_view::npos; i = text.find('$', i)) {
            size_t close = i + 1;
            while (close < text.size() && is_c_identifier_char(text[close])) ++close;
            if (close >= text.size() || text[close] != '$') {
                ++i;
                continue;
            }
            std::string_view name = text.substr(i + 1, close - i - 1);
            for (size_t k = 0; k < vars_.size(); ++k)
                if (vars_[k].name == name) used_[k] = true;
            i = close + 1;
        }
    }

    bool keep(std::string_view name) {
        for (size_t k = 0; k < vars_.size(); ++k) {
            if (vars_[k].name != name) continue;
            used_[k] = true;
            if (const Printer::Keep* keep = vars_[k].value.keep()) return keep->on;
            throw PrinterError(where(t_) + ": variable '" + std::string(name) +
                               "' names a section: give it as Printer::Keep");
        }
        throw PrinterError(where(t_) + ": no variable '" + std::string(name) + "'");
    }

    // Fills the hole `name`; `after` is the template offset right after the
    // hole. Returns where the template continues.
    size_t substitute(std::string_view name, size_t after) {
        bool verbatim = false;
        std::string rendered;  // holds a callback's output while it is inserted
        std::string_view value = value_of(name, verbatim, rendered);
        std::string_view s = t_.text;
        std::string_view line = current_line(out_);
        size_t rest_end = after;
        while (rest_end < s.size() && is_blank(s[rest_end])) ++rest_end;
        bool alone =
            std::all_of(line.begin(), line.end(), is_blank) && (rest_end == s.size() || s[rest_end] == '\n');
        if (alone) {
            // The hole stands for whole lines: the template's line feed ends
            // the value's last line.
            bool line_feed_follows = rest_end < s.size();
            if (line_feed_follows && !value.empty() && value.back() == '\n') value.remove_suffix(1);
            if (value.empty()) {
                out_.resize(out_.size() - line.size());
                return line_feed_follows ? rest_end + 1 : rest_end;
            }
            if (verbatim) {
                out_ += value;
                return rest_end;
            }
            // A preprocessor line starts at column 0 even as the value's first line.
            std::string indent = indent_for(line);
            if (is_preprocessor_line(value)) out_.resize(out_.size() - line.size());
            append_indented(value, indent, false);
            return rest_end;  // trailing blanks of the hole's line are dropped
        }
        if (verbatim) {
            out_ += value;
            return after;
        }
        bool text_follows = after < s.size() && s[after] != '\n';
        append_indented(value, indent_for(line), text_follows);
        return after;
    }

    // The value of `name`, seen in place; a callback's output is kept in
    // `rendered`, which must outlive the view.
    std::string_view value_of(std::string_view name, bool& verbatim, std::string& rendered) {
        for (size_t k = 0; k < vars_.size(); ++k) {
            if (vars_[k].name != name) continue;
            used_[k] = true;
            if (const std::string* text = vars_[k].value.text()) return *text;
            if (const Printer::Verbatim* v = vars_[k].value.verbatim()) {
                verbatim = true;
                return v->text;
            }
            if (vars_[k].value.keep())
                throw PrinterError(where(t_) + ": variable '" + std::string(name) +
                                   "' is a section switch, not a value");
            Printer sub;
            (*vars_[k].value.callback())(sub);
            rendered = sub.take();
            return rendered;
        }
        throw PrinterError(where(t_) + ": no variable '" + std::string(name) + "'");
    }

    // Appends a value whose lines after the first start at the hole's
    // column; blank lines and preprocessor lines get no indentation. After a
    // final line feed the indentation is written only when template text
    // follows on that line.
    void append_indented(std::string_view value, const std::string& indent, bool text_follows) {
        size_t start = 0;
        while (true) {
            size_t nl = value.find('\n', start);
            if (nl == std::string_view::npos) {
                out_.append(value.substr(start));
                return;
            }
            out_.append(value.substr(start, nl + 1 - start));
            start = nl + 1;
            bool next_line_blank = start == value.size() ? !text_follows : value[start] == '\n';
            if (!next_line_blank && !is_preprocessor_line(value.substr(start))) out_.append(indent);
        }
    }

    std::string& out_;
    const Template& t_;
    const Printer::Vars& vars_;
    std::vector<bool> used_;
    std::string open_section_;  // the section being kept, if any
};

}  // namespace

void Printer::emit(const Template& templ, const Vars& vars) {
    // Rendered in place after the unfinished last line (whose width sets the
    // columns). A failing template leaves the output as it was: a section
    // marker may have taken the blanks of that line, so it is kept aside.
    const std::string line(current_line(out_));
    const size_t before = out_.size() - line.size();
    try {
        Renderer(out_, templ, vars).run();
    } catch (...) {
        out_.resize(before);
        out_ += line;
        throw;
    }
}

std::string render(const Template& templ, const Printer::Vars& vars) {
    Printer p;
    p.emit(templ, vars);
    return p.take();
}

CCode render_code(const Template& templ, const Printer::Vars& vars) {
    Printer p;
    p.emit(templ, vars);
    return p.take_code();
}

}  // namespace caplume::gen
