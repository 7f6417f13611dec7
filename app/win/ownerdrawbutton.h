// A ribbon button: a picture button without text.
//
// Three pictures from the program's resources: normal (the base name), pressed (base + "I") and
// grayed (base + "G"), PNG files under :/images/. The button is the normal picture's size plus a
// one-pixel frame. An enable request made before the button is shown is remembered and applied
// when it is shown (the ribbon of a desktop read from the file is built before it has a window).
// A missing picture leaves the button without it; nothing is reported. The pressed and grayed
// pictures are read when the button first shows them (decoding a picture costs more than the
// rest of a button, and many buttons are never pressed or never grayed).
//
// Desktop record: word command id, words x and y, then the three names as short strings in the
// order normal, pressed, grayed. Reading takes the names (their pictures are read afresh when
// shown) and drops a pending request.
#pragma once

#include <QAbstractButton>
#include <QPixmap>
#include <optional>
#include <string>

#include "stream/pstream.h"

namespace tarnel {

class TOwnerDrawButton : public QAbstractButton, public TPersistent {
    Q_OBJECT
  public:
    explicit TOwnerDrawButton(QWidget* parent = nullptr);
    TOwnerDrawButton(QWidget* parent, int command, const std::string& base);

    int Command() const { return command_; }
    // Enables or disables now, or when the button is shown if it is not yet.
    void Enable(bool on);
    bool PendingEnable() const { return pending_.has_value(); }
    const std::string& Name(int which) const { return names_[which]; }
    // The picture the button shows now: 0 normal, 1 pressed, 2 grayed.
    int ShownPicture() const;

    QSize sizeHint() const override;

    std::string StreamableName() const override { return "TOwnerDrawButton"; }
    void Write(TPStreamOut& os) const override;
    void Read(TPStreamIn& is) override;

  protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent* e) override;

  private:
    void SetNames(const std::string& base);
    void LoadPictures();  // forgets the pictures read so far
    const QPixmap& Picture(int which) const;

    int command_ = 0;
    std::string names_[3];
    mutable QPixmap pictures_[3];
    mutable bool loaded_[3] = {};
    std::optional<bool> pending_;
};

}  // namespace tarnel
