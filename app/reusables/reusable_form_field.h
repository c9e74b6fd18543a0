#pragma once
// The input field of every screen: a borderless, translucent white single-line field whose label
// is a placeholder inside it. Input filters hold for typed and pasted text alike: a digits-only
// field keeps only 0-9, any other field drops line breaks.

#include <QLineEdit>
#include <QValidator>

#include <functional>
#include <optional>

namespace quelmor {

enum class KeyboardType { name, phone };

// Removes what a field does not accept from any edit (typing, pasting, dropping).
class InputFilter : public QValidator {
  Q_OBJECT

 public:
  InputFilter(bool digitsOnly, QObject* parent) : QValidator(parent), digitsOnly_(digitsOnly) {}
  State validate(QString& input, int& position) const override;
  // The text as the filter leaves it.
  static QString filtered(const QString& text, bool digitsOnly);

 private:
  bool digitsOnly_;
};

struct TextFieldConfig {
  QString label;
  std::optional<bool> enabled;               // absent means enabled
  std::optional<KeyboardType> keyboardType;  // absent means the name keyboard
  bool digitsOnly = false;
  bool obscure = false;
  std::function<void(const QString&)> onChange;  // after every change of the text by the user
  std::function<void()> onComplete;              // when the user presses Enter
};

class ReusableTextFormField : public QLineEdit {
  Q_OBJECT

 public:
  explicit ReusableTextFormField(TextFieldConfig config, QWidget* parent = nullptr);

  const QString& label() const { return config_.label; }
  KeyboardType keyboardType() const;
  bool isDigitsOnly() const { return config_.digitsOnly; }
  bool isObscured() const { return echoMode() == QLineEdit::Password; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void applyLook();

  TextFieldConfig config_;
  QString lastText_;
};

}  // namespace quelmor
