// What a letter knows of the window that shows it.
//
// A letter keeps a pointer to its open window (not owned, never stored). The letter windows
// implement this interface; the letter calls it when a status change has to take the letter out
// of an editor.
#pragma once

namespace tarnel {

class ILetterView {
  public:
    virtual ~ILetterView() = default;
    // Whether the window is an editor (its edits are not yet in the letter).
    virtual bool IsEditor() const = 0;
    // Copies the editor's fields into the letter.
    virtual void CommitEdits() = 0;
    // Closes the editor and destroys its window. The letter forgets the window afterwards.
    virtual void Destroy() = 0;
};

}  // namespace tarnel
