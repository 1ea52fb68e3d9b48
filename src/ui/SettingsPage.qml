import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tavune.Core
import Tavune.Ui

// "Настрой под себя": the server account (sign-in, registration, sign-out),
// sound quality, what is kept on the device and on the server, outside
// music, recommendations, an administrator's account creation and the
// footer. Its own state is the sign-in form, filled once when the page is
// made and left as typed afterwards.
ScrollPage {
    id: page

    property alias address: addressField.text
    property alias username: loginField.text
    property alias password: passwordField.text
    property bool registerMode: false

    // The player bar owns the sound and timer dialog; the shell connects them.
    signal openAudioSettings

    function signIn() {
        Controller.startLogin(address, username, password, registerMode, ok => {
            if (!ok)
                return
            page.password = ""
            Controller.notice(qsTr("Подключено. Твоя музыка уже здесь."))
        })
    }

    objectName: "settingsPage"
    Component.onCompleted: {
        address = Controller.server !== "" ? Controller.server : Controller.exampleAddress
        username = Controller.demo ? "" : Controller.username
    }

    component Card: Rectangle {
        id: card
        property string symbol
        property string title
        default property alias content: body.data

        Layout.fillWidth: true
        Layout.bottomMargin: 16
        implicitHeight: body.implicitHeight + 78
        color: Theme.surface
        radius: 16

        RowLayout {
            x: 22
            y: 20
            width: parent.width - 44
            spacing: 10
            Icon {
                symbol: card.symbol
                size: 22
                color: Theme.accent
            }
            Text {
                Layout.fillWidth: true
                textFormat: Text.PlainText
                text: card.title
                color: Theme.textOnSurface
                font.family: Theme.fontFamily
                font.pixelSize: 17
                font.weight: 800
                elide: Text.ElideRight
            }
        }
        ColumnLayout {
            id: body
            x: 22
            y: 58
            width: parent.width - 44
            spacing: 12
        }
    }

    component Body: Text {
        textFormat: Text.PlainText
        Layout.fillWidth: true
        color: "#C9C9D4"
        font.family: Theme.fontFamily
        font.pixelSize: 14
        lineHeight: 1.4
        wrapMode: Text.Wrap
    }

    component Field: TextField {
        Layout.fillWidth: true
        Layout.maximumWidth: 560
        color: Theme.textOnSurface
        placeholderTextColor: Theme.textMuted
        font.family: Theme.fontFamily
        font.pixelSize: 14
        selectByMouse: true
        implicitHeight: 46
        leftPadding: 14
        rightPadding: 14
        topPadding: 0
        bottomPadding: 0
        verticalAlignment: TextInput.AlignVCenter
        background: Rectangle {
            radius: 12
            color: "#18181E"
            border.width: parent.activeFocus ? 1 : 0
            border.color: Theme.accent
        }
        Keys.onEscapePressed: focus = false
    }

    component FieldLabel: Text {
        Layout.bottomMargin: -6
        color: Theme.textMuted
        font.family: Theme.fontFamily
        font.pixelSize: 12
        font.weight: 600
    }

    component TextButton: Button {
        flat: true
        font.family: Theme.fontFamily
        font.pixelSize: 14
        font.weight: 700
        font.capitalization: Font.MixedCase
        Material.foreground: Theme.accent
        FocusRing {
            anchors.fill: parent.background
            radius: height / 2
            shown: parent.visualFocus
        }
    }

    SectionTitle {
        Layout.fillWidth: true
        title: qsTr("Настрой под себя")
        subtitle: qsTr("Твой сервер, твоя библиотека, твой звук.")
    }

    Card {
        objectName: "connectionCard"
        symbol: "server"
        title: qsTr("Подключение к серверу")

        Body {
            objectName: "connectionStatus"
            text: Controller.demo
                  ? qsTr("Сейчас работает демо-библиотека. Подключи сервер, чтобы слушать свою музыку на всех устройствах.")
                  : Controller.username + " • " + Controller.server
        }
        // The server no longer takes this device's sign-in: the form below
        // holds the address and login already, only the password is missing.
        Body {
            objectName: "sessionExpiredNote"
            visible: Controller.sessionExpired && !Controller.demo
            text: qsTr("Сессия на сервере закончилась, поэтому библиотека не обновляется. Введи пароль и войди снова; скачанная музыка доступна и сейчас.")
            color: Theme.error
        }
        FilledButton {
            objectName: "signInAgainButton"
            visible: Controller.sessionExpired && !Controller.demo
            symbol: "login"
            text: qsTr("Войти снова")
            enabled: !Controller.busy
            onClicked: {
                page.registerMode = false
                if (page.password !== "")
                    page.signIn()
                else
                    passwordField.forceActiveFocus()
            }
        }
        FieldLabel { text: qsTr("Адрес сервера") }
        Field {
            id: addressField
            objectName: "addressField"
            Accessible.name: qsTr("Адрес сервера")
            placeholderText: Controller.exampleAddress
            inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoAutoUppercase
        }
        FieldLabel { text: qsTr("Логин") }
        Field {
            id: loginField
            objectName: "loginField"
            Accessible.name: qsTr("Логин")
            inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
        }
        FieldLabel { text: qsTr("Пароль") }
        Field {
            id: passwordField
            objectName: "passwordField"
            Accessible.name: qsTr("Пароль")
            echoMode: TextInput.Password
            passwordCharacter: "•"
            inputMethodHints: Qt.ImhHiddenText | Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
                              | Qt.ImhNoAutoUppercase
            onAccepted: if (!Controller.busy) page.signIn()
        }
        Text {
            objectName: "passwordHint"
            visible: page.registerMode
            Layout.topMargin: -6
            text: qsTr("Минимум 12 символов. Логин: латиница, цифры, _ и -.")
            color: Theme.textMuted
            font.family: Theme.fontFamily
            font.pixelSize: 12
        }
        Flow {
            Layout.fillWidth: true
            spacing: 8
            FilledButton {
                objectName: "signInButton"
                symbol: "login"
                text: Controller.busy ? qsTr("Подключение…")
                      : page.registerMode ? qsTr("Создать аккаунт") : qsTr("Войти")
                enabled: !Controller.busy
                onClicked: page.signIn()
            }
            TextButton {
                objectName: "modeButton"
                text: page.registerMode ? qsTr("У меня уже есть аккаунт") : qsTr("Зарегистрироваться")
                enabled: !Controller.busy
                onClicked: page.registerMode = !page.registerMode
            }
            TextButton {
                objectName: "signOutButton"
                visible: !Controller.demo
                text: qsTr("Выйти в демо-режим")
                enabled: !Controller.downloading
                Material.foreground: Theme.textOnSurface
                onClicked: Controller.startLogout()
            }
        }
    }

    Card {
        symbol: "highQuality"
        title: qsTr("Качество без красивых обещаний")
        Body {
            text: qsTr("Загруженные FLAC и WAV храним и передаём в оригинале. Tavune не улучшает MP3 до lossless.\n\nGalaxy Buds по Bluetooth используют сжатие; в интерфейсе показываем качество исходного файла. Эквалайзер и изменение скорости также меняют сигнал.")
        }
        FilledButton {
            objectName: "soundSettingsButton"
            symbol: "tune"
            text: qsTr("Эквалайзер, скорость и таймер")
            onClicked: page.openAudioSettings()
        }
    }

    Card {
        objectName: "desktopCard"
        symbol: "tune"
        title: qsTr("На рабочем столе")
        SettingSwitch {
            objectName: "trackNotificationsSwitch"
            text: qsTr("Уведомления о смене трека")
            checked: Controller.trackNotifications
            onToggled: Controller.trackNotifications = checked
        }
        SettingSwitch {
            objectName: "keepPlayingSwitch"
            text: qsTr("Продолжать играть после закрытия окна")
            checked: Controller.keepPlayingAfterClose
            onToggled: Controller.keepPlayingAfterClose = checked
        }
    }

    Card {
        objectName: "languageCard"
        symbol: "language"
        // In both languages and left untranslated, like the choices: whoever
        // cannot read the one finds the other.
        title: "Язык / Language"
        Flow {
            Layout.fillWidth: true
            spacing: 8
            Repeater {
                model: [{ code: "ru", name: "Русский" }, { code: "en", name: "English" }]
                Chip {
                    required property var modelData
                    objectName: "languageChip"
                    text: modelData.name
                    selected: Controller.language === modelData.code
                    onClicked: Controller.language = modelData.code
                }
            }
        }
    }

    Card {
        objectName: "storageCard"
        symbol: "offline"
        title: qsTr("Офлайн и хранилище")
        Body {
            objectName: "deviceStorage"
            text: Controller.deviceStorageText
            color: Theme.textOnSurface
            font.weight: 700
        }
        Body {
            objectName: "libraryLimit"
            visible: Controller.libraryLimitText !== ""
            text: Controller.libraryLimitText
        }
        Body {
            objectName: "coverCacheSize"
            text: qsTr("Кэш обложек: %1").arg(CoverCache.sizeText)
        }
        Body {
            text: qsTr("Скачанные файлы остаются доступными без сети. Лайки, изменения плейлистов и история отправляются при следующем подключении.")
        }
        Body {
            objectName: "serverStorage"
            visible: Controller.serverStorageText !== ""
            text: Controller.serverStorageText
        }
        ProgressBar {
            objectName: "serverStorageBar"
            visible: Controller.serverStorageText !== ""
            Layout.fillWidth: true
            Layout.maximumWidth: 560
            from: 0
            to: 1
            value: Controller.serverStorageFraction
        }
        Body {
            objectName: "refusedChanges"
            visible: Controller.refusedCount > 0
            text: qsTr("Сервер не принял изменений: %n. Они больше не отправляются.", "", Controller.refusedCount)
        }
        FilledButton {
            objectName: "forgetRefusedButton"
            visible: Controller.refusedCount > 0
            text: qsTr("Забыть")
            onClicked: Controller.startForgetRefused()
        }
        FilledButton {
            objectName: "syncButton"
            symbol: "sync"
            text: qsTr("Синхронизировать")
            onClicked: Controller.startRefresh()
        }
    }

    Card {
        symbol: "cloud"
        title: qsTr("Музыка с площадок")
        Body {
            text: qsTr("Введи название или исполнителя в поиск наверху. Если в библиотеке пусто, Tavune автоматически проверит SoundCloud и YouTube. Кнопка «Искать на площадках» работает и при наличии локальных треков. Можно вставить ссылку на трек SoundCloud, YouTube или Bandcamp.\n\nПубличные треки можно слушать онлайн и добавлять на сервер без подписки. Доступность зависит от площадки; качество соответствует источнику.")
        }
        Body {
            text: qsTr("Регистрация открыта. Библиотека общая, избранное, плейлисты и статистика личные. Для обычного аккаунта — 512 МБ добавленной музыки.")
        }
    }

    Card {
        symbol: "sparkles"
        title: qsTr("Твои рекомендации")
        Body {
            objectName: "fingerprintText"
            text: Controller.fingerprintCount === 0
                  ? qsTr("Подборки учитывают избранное, историю и разнообразие. Анализ звучания можно запустить отдельным инструментом на твоём ПК с RTX 3050.")
                  : qsTr("Аудио-отпечатков в библиотеке: %n. Они помогают находить похожее звучание, в том числе офлайн.", "", Controller.fingerprintCount)
        }
        FilledButton {
            objectName: "resetHiddenButton"
            text: qsTr("Вернуть скрытые треки (%n)", "", Controller.hiddenCount)
            onClicked: Controller.startResetHidden()
        }
    }

    Card {
        objectName: "adminCard"
        visible: Controller.isAdmin && !Controller.demo
        symbol: "personAdd"
        title: qsTr("Добавить друга")
        Body {
            text: qsTr("Регистрация открыта. Здесь можно также создать аккаунт вручную.")
        }
        FilledButton {
            objectName: "createAccountButton"
            text: qsTr("Создать аккаунт")
            onClicked: accountDialog.open()
        }
    }

    ColumnLayout {
        objectName: "footer"
        Layout.fillWidth: true
        Layout.topMargin: 8
        spacing: 4
        Repeater {
            model: [qsTr("Tavune %1  ·  Сделано для твоей музыки").arg(Controller.version),
                    qsTr("Пробел — play/pause · Ctrl + ← / → — смена трека")]
            Text {
                required property string modelData
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                textFormat: Text.PlainText
                text: modelData
                color: Theme.textMuted
                font.family: Theme.fontFamily
                font.pixelSize: 12
                wrapMode: Text.Wrap
            }
        }
    }

    // An administrator's account for a friend; the page checks nothing itself.
    TavuneDialog {
        id: accountDialog
        objectName: "accountDialog"
        width: Math.min(420, parent ? parent.width - 40 : 420)
        title: qsTr("Аккаунт для друга")

        function create() {
            const login = friendLogin.text.trim()
            const password = friendPassword.text
            close()
            Controller.startCreateAccount(login, password)
        }

        onAboutToShow: {
            friendLogin.text = ""
            friendPassword.text = ""
        }
        onOpened: friendLogin.forceActiveFocus()
        // Nothing typed stays behind the closed dialog.
        onClosed: {
            friendLogin.text = ""
            friendPassword.text = ""
        }

        TextField {
            id: friendLogin
            objectName: "friendLoginField"
            Layout.fillWidth: true
            placeholderText: qsTr("Логин")
            font.family: Theme.fontFamily
            selectByMouse: true
            inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
        }
        TextField {
            id: friendPassword
            objectName: "friendPasswordField"
            Layout.fillWidth: true
            placeholderText: qsTr("Пароль — минимум 12 символов")
            echoMode: TextInput.Password
            passwordCharacter: "•"
            font.family: Theme.fontFamily
            inputMethodHints: Qt.ImhHiddenText | Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
        }

        buttons: [
            PillButton {
                objectName: "accountDialogCancel"
                kind: "text"
                text: qsTr("Отмена")
                onClicked: accountDialog.close()
            },
            PillButton {
                objectName: "accountDialogCreate"
                kind: "text"
                text: qsTr("Создать")
                onClicked: accountDialog.create()
            }
        ]
    }
}
