#pragma once
// The bar over the editor that says another program changed or removed the file the
// editor holds, and offers to reload it. Hidden until it has something to say; either
// answer hides it again.

#include <QFrame>

class QLabel;
class QPushButton;

namespace zelto {

class DiskChangeBar : public QFrame {
    Q_OBJECT
public:
    explicit DiskChangeBar(QWidget *parent = nullptr);

    // Shows "the file was changed on disk by another program" with "Перезагрузить" and
    // "Оставить".
    void offerReload();
    // Shows "the file was removed from disk by another program" with "Оставить" only.
    void sayRemoved();

    // The text shown now.
    QString message() const;

signals:
    void reloadChosen(); // "Перезагрузить": the file's text wanted in the editor
    void keepChosen();   // "Оставить": the editor's text stays as it is

private:
    QLabel *message_;
    QPushButton *reload_;
};

} // namespace zelto
