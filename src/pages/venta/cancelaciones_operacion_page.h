#pragma once

// The cancellations and returns page, pushed over the dashboard from the
// sales section. For now it only says where a sale is cancelled; its own
// search of recent sales comes with the sales records.

#include <QWidget>

class CancelacionesOperacionPage final : public QWidget {
    Q_OBJECT
public:
    explicit CancelacionesOperacionPage(QWidget *parent = nullptr);
};
