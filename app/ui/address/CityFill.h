#pragma once
// The rule that keeps a typed city: see CityFill. UI thread only.

#include <QString>

#include <functional>
#include <optional>

namespace tolvane::ui {

// The city beside a postal code is the user's once typed: after the postal
// code changed, the look-up's answer fills the city only while nothing was
// typed into it since (an answer arriving while the city is typed would
// write into the word). The form hands it every text of both fields and
// writes the city it fills through `fill`, so that its own writing counts
// as no typing. Cursor moves (the same text again) change nothing.
class CityFill {
 public:
  // The texts the form opens with (nothing typed yet).
  void start(const QString& code, const QString& city) {
    code_ = code;
    city_ = city;
    typedSince_ = false;
  }
  void postalCodeChanged(const QString& code) {
    if (code_ == code) return;
    code_ = code;
    typedSince_ = false;
  }
  void cityChanged(const QString& city) {
    if (city_ == city) return;
    city_ = city;
    if (!filling_) typedSince_ = true;
  }
  bool mayFill() const { return !typedSince_; }
  // Runs `write` (which sets the city) when the city may be filled;
  // answers whether it ran.
  bool fill(const std::function<void()>& write) {
    if (typedSince_) return false;
    filling_ = true;
    write();
    filling_ = false;
    return true;
  }

 private:
  std::optional<QString> code_;
  std::optional<QString> city_;
  bool typedSince_ = false;
  bool filling_ = false;
};

}  // namespace tolvane::ui
