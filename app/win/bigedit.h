// TBigEdit: the large edit control of the letter windows, the box previews and the terminal.
//
// A plain-text edit that holds up to 64,000 characters (a letter text of 60,000 fits with room to
// spare): typing or pasting past the limit keeps only what fits. Letter texts keep CR LF line ends
// in the model; SetLetterText and LetterText convert at the control.
//
// Desktop record: word child id, word read-only flag.
#pragma once

#include <QPlainTextEdit>
#include <string>

#include "stream/pstream.h"

namespace tarnel {

class TBigEdit : public QPlainTextEdit, public TPersistent {
    Q_OBJECT
  public:
    static constexpr int kLimit = 64000;

    explicit TBigEdit(QWidget* parent = nullptr, int id = 0);

    int Id() const { return id_; }
    // Shows bytes as stored: UTF-8 when valid, Windows-1252 otherwise; CR LF becomes a line end.
    void SetLetterText(std::string_view text);
    // The text as UTF-8 with CR LF line ends.
    std::string LetterText() const;

    std::string StreamableName() const override { return "TBigEdit"; }
    void Write(TPStreamOut& os) const override;
    void Read(TPStreamIn& is) override;

  protected:
    void insertFromMimeData(const QMimeData* source) override;
    void keyPressEvent(QKeyEvent* e) override;

  private:
    void EnforceLimit();

    int id_ = 0;
};

// Bytes as stored shown as text: UTF-8 when valid, Windows-1252 otherwise.
QString TextFromBytes(std::string_view bytes);

}  // namespace tarnel
