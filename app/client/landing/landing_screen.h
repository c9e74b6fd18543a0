#pragma once
// The welcome screen of a PC whose token is not enrolled: over the background picture, the title,
// the description and "Get Started", which pushes the activation route.

#include <QPixmap>
#include <QWidget>

class QLabel;

namespace quelmor {

class ReusableButton;

class LandingScreen : public QWidget {
  Q_OBJECT

 public:
  explicit LandingScreen(QWidget* parent = nullptr);

  QLabel* titleLabel() const { return title_; }
  QLabel* descriptionLabel() const { return description_; }
  ReusableButton* getStartedButton() const { return getStarted_; }

  static const char* const kTitle;
  static const char* const kDescription;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPixmap background_;
  QLabel* title_;
  QLabel* description_;
  ReusableButton* getStarted_;
};

}  // namespace quelmor
