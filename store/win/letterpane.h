// The text pane of the letter windows (child id 105): plain text in the fixed font, at most
// 60000 characters, wrapped at the word-wrap column whatever the width of the window (a narrower
// window scrolls sideways).
//
// Letter texts keep CR LF line ends; SetLetterText and LetterText convert at the control. Stored
// bytes are shown as UTF-8 when valid and as Windows-1252 otherwise; what the user types comes
// back as UTF-8.
#pragma once

#include <QTextEdit>
#include <string>
#include <string_view>

namespace tarnel {

class TLetterPane : public QTextEdit {
    Q_OBJECT
  public:
    static constexpr int kId = 105;
    static constexpr int kLimit = 60000;

    TLetterPane(QWidget* parent, int wrapColumn);

    int WrapColumn() const { return wrapColumn_; }
    void SetWrapColumn(int column);
    void SetLetterText(std::string_view text);
    // The text as UTF-8 with CR LF line ends (no soft breaks).
    std::string LetterText() const;

  protected:
    void insertFromMimeData(const QMimeData* source) override;
    void keyPressEvent(QKeyEvent* e) override;

  private:
    void EnforceLimit();
    void ApplyWrapWidth();

    int wrapColumn_;
};

}  // namespace tarnel
