<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru" sourcelanguage="ru">
<context>
    <name>AppController</name>
    <message>
        <source>Аудиодвижок не запустился: без библиотеки libmpv музыка не играет. Установи пакет libmpv2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Не удалось воспроизвести трек. Проверь файл и подключение.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Сессия истекла. Подключись к серверу снова; скачанная музыка доступна.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Не удалось выполнить действие. Проверь свободное место и попробуй снова.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Сервер недоступен. Скачанная музыка продолжает работать.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Сервер ответил непонятно. Попробуй позже.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Не удалось прочитать вход: связка ключей недоступна.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Не удалось сохранить вход: связка ключей недоступна.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Не удалось удалить вход: связка ключей недоступна.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Не удалось выполнить действие. Попробуй снова.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Дождись завершения загрузки или синхронизации.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Для сервера нужен HTTPS. HTTP разрешён только для локальной разработки.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Введи адрес сервера: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Аккаунт %1 создан.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Войди или зарегистрируйся в настройках для поиска на площадках.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Трек добавлен на сервер. Он доступен в библиотеке и на странице исполнителя.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Трек уже в плейлисте.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Информация о треке сохранена.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Добавлено в «%1»</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Скачай этот трек заранее, чтобы слушать офлайн.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Таймер сна остановил музыку.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Этот аудиодвижок не поддерживает выбранный фильтр.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Выключен</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Бас</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Вокал</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Мягкий</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>Показаны первые %n треков библиотеки: на сервере их может быть больше.</source>
        <translation>
            <numerusform>Показаны первые %n треков библиотеки: на сервере их может быть больше.</numerusform>
            <numerusform>Показаны первые %n треков библиотеки: на сервере их может быть больше.</numerusform>
            <numerusform>Показаны первые %n треков библиотеки: на сервере их может быть больше.</numerusform>
        </translation>
    </message>
    <message>
        <source>%1 кГц</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>· %1 бит</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Источник: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bluetooth может передавать звук со сжатием. Формат файла не гарантирует сквозной lossless.</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>%n треков • %1 музыки</source>
        <translation>
            <numerusform>%n треков • %1 музыки</numerusform>
            <numerusform>%n треков • %1 музыки</numerusform>
            <numerusform>%n треков • %1 музыки</numerusform>
        </translation>
    </message>
    <message>
        <source>%1 м</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 мин</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>%n треков на устройстве • %1</source>
        <translation>
            <numerusform>%n треков на устройстве • %1</numerusform>
            <numerusform>%n треков на устройстве • %1</numerusform>
            <numerusform>%n треков на устройстве • %1</numerusform>
        </translation>
    </message>
    <message>
        <source>На сервере: %1 / %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Локальную базу не удалось прочитать: она сохранена рядом, библиотека загружена заново.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Для скачивания нужно подключение к серверу.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Сначала подключи сервер в настройках. Демо-файлы уже доступны офлайн.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Для загрузки нужно подключение к серверу.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>«%1» доступен офлайн.</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>Добавлено файлов: %n</source>
        <translation>
            <numerusform>Добавлено файлов: %n</numerusform>
            <numerusform>Добавлено файлов: %n</numerusform>
            <numerusform>Добавлено файлов: %n</numerusform>
        </translation>
    </message>
    <message>
        <source>«%1» зазвучит следующим.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>«%1» в конце очереди.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ArtistPage</name>
    <message>
        <source>Назад</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ИСПОЛНИТЕЛЬ</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Все добавленные треки в одном месте</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>BottomNav</name>
    <message>
        <source>Для тебя</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Музыка</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Игры</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Настройки</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Dialogs</name>
    <message>
        <source>Очередь скрыта во время игры.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>EditTrackDialog</name>
    <message>
        <source>Информация о треке</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Название</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Исполнитель</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Альбом</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Жанр</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Сохранить</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ExternalResults</name>
    <message>
        <source>НА ПЛОЩАДКАХ</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Подключаем…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Слушать онлайн</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>В библиотеке</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Добавление…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>На сервер</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Открыть оригинал</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>FilePicker</name>
    <message>
        <source>Добавить музыку</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Аудио (*.flac *.wav *.mp3 *.m4a *.ogg *.opus *.aiff)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>GamesPage</name>
    <message>
        <source>Музыка, с которой можно играть</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Небольшой перерыв. Всё из твоей библиотеки.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Угадай трек</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Пять секунд музыки. Четыре варианта. Насколько хорошо ты знаешь свою библиотеку?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Начать игру</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>РАУНД %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 / %2 верно</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Верный ответ</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Неверный ответ</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Послушать ещё раз</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Следующий раунд</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Игра использует доступные треки. В офлайне — только скачанные. Название в плеере скрыто до выхода из игры.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>GuessGame</name>
    <message>
        <source>Для игры нужно хотя бы 4 доступных трека.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>HeroCard</name>
    <message>
        <source>МУЗЫКА БЕЗ ЛИШНЕГО</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Твоя музыка.
Твои правила.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Слушай, открывай новое, забирай с собой.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Включить мою волну</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Мой сервер ↗</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>HomePage</name>
    <message>
        <source>%1% нового</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ТВОЁ ПРОСТРАНСТВО ДЛЯ МУЗЫКИ</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Хорошо, что ты здесь.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Оригинальное качество</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Без интернета</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>%n треков с тобой</source>
        <translation>
            <numerusform>%n треков с тобой</numerusform>
            <numerusform>%n треков с тобой</numerusform>
            <numerusform>%n треков с тобой</numerusform>
        </translation>
    </message>
    <message>
        <source>На твоих устройствах</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>На твоей волне</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Собственные демо-треки Tavune · попробуй плеер</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Персональная подборка из твоего каталога</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Вся музыка →</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Начни с первого трека</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Добавь музыку на сервер, чтобы появилась твоя библиотека и подборки.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Добавить музыку</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Открывай свой андеграунд</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Твои исполнители и ремиксы на SoundCloud</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ВНЕШНИЙ ИСТОЧНИК</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Поиск на SoundCloud и YouTube, онлайн-плеер и добавление треков на сервер. Без подписки.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Больше знакомого или новых открытий?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Больше знакомого или новых открытий</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Знакомое</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Удиви меня</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>InformationDialog</name>
    <message>
        <source>Понятно</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>LibraryContent</name>
    <message>
        <source>Поиск</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Моя музыка</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Избранное</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Всегда с тобой</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>%n треков • твоя личная библиотека</source>
        <translation>
            <numerusform>%n треков • твоя личная библиотека</numerusform>
            <numerusform>%n треков • твоя личная библиотека</numerusform>
            <numerusform>%n треков • твоя личная библиотека</numerusform>
        </translation>
    </message>
    <message>
        <source>Треки, к которым хочется возвращаться</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>%n треков доступны без интернета</source>
        <translation>
            <numerusform>%n треков доступны без интернета</numerusform>
            <numerusform>%n треков доступны без интернета</numerusform>
            <numerusform>%n треков доступны без интернета</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n треков • твой плейлист</source>
        <translation>
            <numerusform>%n треков • твой плейлист</numerusform>
            <numerusform>%n треков • твой плейлист</numerusform>
            <numerusform>%n треков • твой плейлист</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>LibraryPage</name>
    <message>
        <source>Слушать</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Добавить музыку</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Новый плейлист</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Поиск</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ищем на площадках…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Искать на площадках</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Войди или зарегистрируйся в настройках, чтобы искать на площадках.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ТРЕК / ИСПОЛНИТЕЛЬ</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>В библиотеке пока нет такого трека</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Здесь будет твоя музыка</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Добавь понравившийся трек из результатов выше.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Добавь треки, поставь лайк или скачай музыку для офлайна.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MprisService</name>
    <message>
        <source>Угадай трек</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Пять секунд • четыре варианта</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>NewMixDialog</name>
    <message>
        <source>Новый плейлист</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Название плейлиста</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Как назовём?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Создать</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PlayerBar</name>
    <message>
        <source>Пауза</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Слушать</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Повтор очереди</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Повтор трека</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Без повтора</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Перемешать</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Предыдущий трек</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Следующий трек</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Очередь</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Звук и таймер</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Громкость</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Угадай трек</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Музыка ждёт тебя</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Пять секунд • четыре варианта</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Выбери трек и нажми play</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Позиция в треке</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 из %2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>QueueSheet</name>
    <message>
        <source>Дальше в очереди</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Очистить очередь</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Очередь пуста</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Включи трек или плейлист, и здесь появится то, что зазвучит дальше.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Ranking</name>
    <message>
        <source>Похожее звучание • офлайн</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Новое для тебя из библиотеки</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Исполнитель из избранного</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SettingsPage</name>
    <message>
        <source>Подключено. Твоя музыка уже здесь.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Настрой под себя</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Твой сервер, твоя библиотека, твой звук.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Подключение к серверу</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Сейчас работает демо-библиотека. Подключи сервер, чтобы слушать свою музыку на всех устройствах.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Сессия на сервере закончилась, поэтому библиотека не обновляется. Введи пароль и войди снова; скачанная музыка доступна и сейчас.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Войти снова</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Адрес сервера</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Логин</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Пароль</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Минимум 12 символов. Логин: латиница, цифры, _ и -.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Подключение…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Создать аккаунт</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Войти</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>У меня уже есть аккаунт</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Зарегистрироваться</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Выйти в демо-режим</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Качество без красивых обещаний</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Загруженные FLAC и WAV храним и передаём в оригинале. Tavune не улучшает MP3 до lossless.

Galaxy Buds по Bluetooth используют сжатие; в интерфейсе показываем качество исходного файла. Эквалайзер и изменение скорости также меняют сигнал.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Эквалайзер, скорость и таймер</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>На рабочем столе</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Уведомления о смене трека</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Продолжать играть после закрытия окна</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Офлайн и хранилище</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Кэш обложек: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Скачанные файлы остаются доступными без сети. Лайки, изменения плейлистов и история отправляются при следующем подключении.</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>Сервер не принял изменений: %n. Они больше не отправляются.</source>
        <translation>
            <numerusform>Сервер не принял изменений: %n. Они больше не отправляются.</numerusform>
            <numerusform>Сервер не принял изменений: %n. Они больше не отправляются.</numerusform>
            <numerusform>Сервер не принял изменений: %n. Они больше не отправляются.</numerusform>
        </translation>
    </message>
    <message>
        <source>Забыть</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Синхронизировать</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Музыка с площадок</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Введи название или исполнителя в поиск наверху. Если в библиотеке пусто, Tavune автоматически проверит SoundCloud и YouTube. Кнопка «Искать на площадках» работает и при наличии локальных треков. Можно вставить ссылку на трек SoundCloud, YouTube или Bandcamp.

Публичные треки можно слушать онлайн и добавлять на сервер без подписки. Доступность зависит от площадки; качество соответствует источнику.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Регистрация открыта. Библиотека общая, избранное, плейлисты и статистика личные. Для обычного аккаунта — 512 МБ добавленной музыки.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Твои рекомендации</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Подборки учитывают избранное, историю и разнообразие. Анализ звучания можно запустить отдельным инструментом на твоём ПК с RTX 3050.</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>Аудио-отпечатков в библиотеке: %n. Они помогают находить похожее звучание, в том числе офлайн.</source>
        <translation>
            <numerusform>Аудио-отпечатков в библиотеке: %n. Они помогают находить похожее звучание, в том числе офлайн.</numerusform>
            <numerusform>Аудио-отпечатков в библиотеке: %n. Они помогают находить похожее звучание, в том числе офлайн.</numerusform>
            <numerusform>Аудио-отпечатков в библиотеке: %n. Они помогают находить похожее звучание, в том числе офлайн.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Вернуть скрытые треки (%n)</source>
        <translation>
            <numerusform>Вернуть скрытые треки (%n)</numerusform>
            <numerusform>Вернуть скрытые треки (%n)</numerusform>
            <numerusform>Вернуть скрытые треки (%n)</numerusform>
        </translation>
    </message>
    <message>
        <source>Добавить друга</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Регистрация открыта. Здесь можно также создать аккаунт вручную.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tavune %1  ·  Сделано для твоей музыки</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Пробел — play/pause · Ctrl + ← / → — смена трека</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Аккаунт для друга</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Пароль — минимум 12 символов</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Создать</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Shell</name>
    <message>
        <source>Пробел — play/pause</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ctrl + ← / → — смена трека</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>← / → — перемотка на 5 секунд</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>↑ / ↓ — громкость</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>M — выключить или вернуть звук</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ctrl + L — нравится играющий трек</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ctrl + F — поиск</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Esc — выйти из поиска, закрыть окно или панель</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ctrl + Q — выйти из программы</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Меню</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Трек, исполнитель или альбом</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Очистить поиск</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Клавиши</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Обновить библиотеку</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Закрыть сообщение</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Alt + ↑ / ↓ — переставить трек в очереди</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete — убрать трек из очереди</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Sidebar</name>
    <message>
        <source>Для тебя</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Моя музыка</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Избранное</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Скачанное</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Статистика</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Музыкальные игры</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ТВОИ ПЛЕЙЛИСТЫ</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Создать плейлист</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Твой звук. Твои правила.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Без подписки на плеер.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Настройки</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SoundSheet</name>
    <message>
        <source>Твой звук</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Эквалайзер</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Скорость</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Выравнивание громкости</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Выключено</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>По треку</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>По альбому</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Без пауз между треками</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Таймер сна</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Выключить</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 мин</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Музыка остановится в %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Громкость</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>StatsPage</name>
    <message>
        <source>Музыка в цифрах</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Твоя история прослушивания. Без выдуманных достижений.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>часов музыки</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>прослушиваний</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>разных треков</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>в избранном</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Последние 7 дней</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Время прослушивания • дни по UTC</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Твои исполнители</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>История начинается с play</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Послушай музыку, и здесь появятся любимые исполнители.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>StatusPill</name>
    <message>
        <source>Демо-режим</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Сессия истекла</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>На связи</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Офлайн</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TrackRow</name>
    <message>
        <source>Играть следующим</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Добавить в очередь</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Убрать из очереди</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Страница исполнителя</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Скачать для офлайна</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Удалить скачанную копию</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Качество и информация</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Название, исполнитель и жанр</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Не рекомендовать</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Убрать из плейлиста</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Перетащить в очереди: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Страница исполнителя %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Убрать из избранного</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>В избранное</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Действия с треком</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>В плейлист: %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>fileSize</name>
    <message>
        <source>%1 ГБ</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 МБ</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
