#pragma once
// The login dialog driven as the user drives it: its fields filled for a
// server, then Return pressed on it. For the program tests that connect
// through the dialog.

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "dbaccess/dbms_info.h"
#include "framework/combo_column_box.h"
#include "resources/resource_ids.h"
#include "shell/login_dialog.h"

// Runs `drive` on the login dialog once it shows, then presses Return on it
// as the user confirms.
inline void WhenLoginShown(std::function<void(CLogin&)> drive) {
    QTimer::singleShot(0, [drive] {
        auto* login = dynamic_cast<CLogin*>(QApplication::activeModalWidget());
        if (login == nullptr) {
            ADD_FAILURE() << "no login dialog is shown";
            return;
        }
        drive(*login);
        QTest::keyClick(login->windowHandle(), Qt::Key_Return);
    });
}

// The type chosen and the fields filled as the user types them; an empty
// database leaves that field as it is (a type without one).
inline void LoginWithFields(DBMS_TYPE type, const std::string& server, const std::string& database,
                            const std::string& user, const std::string& password) {
    WhenLoginShown([=](CLogin& login) {
        auto* types = dynamic_cast<CComboColumnBox*>(login.Control(IDC_LOGIN_DBMS_TYPE));
        ASSERT_NE(types, nullptr);
        for (int index = 0; index < types->count(); ++index) {
            if (types->GetItemData(index) == type) {
                types->setCurrentIndex(index);
                emit types->activated(index);
            }
        }
        ASSERT_EQ(login.GetSelectedType(), type);
        dynamic_cast<QComboBox*>(login.Control(IDC_LOGIN_SERVER))->setEditText(QString::fromStdString(server));
        if (!database.empty()) {
            dynamic_cast<QLineEdit*>(login.Control(IDC_LOGIN_DATABASE))->setText(QString::fromStdString(database));
        }
        dynamic_cast<QLineEdit*>(login.Control(IDC_LOGIN_USER))->setText(QString::fromStdString(user));
        dynamic_cast<QLineEdit*>(login.Control(IDC_LOGIN_PASSWORD))->setText(QString::fromStdString(password));
    });
}
