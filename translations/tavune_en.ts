<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ru">
<context>
    <name>AppController</name>
    <message>
        <source>Аудиодвижок не запустился: без библиотеки libmpv музыка не играет. Установи пакет libmpv2.</source>
        <translation>The audio engine did not start: without the libmpv library no music plays. Install the libmpv2 package.</translation>
    </message>
    <message>
        <source>Не удалось воспроизвести трек. Проверь файл и подключение.</source>
        <translation>The track could not be played. Check the file and the connection.</translation>
    </message>
    <message>
        <source>Сессия истекла. Подключись к серверу снова; скачанная музыка доступна.</source>
        <translation>The session has expired. Connect to the server again; downloaded music is still available.</translation>
    </message>
    <message>
        <source>Не удалось выполнить действие. Проверь свободное место и попробуй снова.</source>
        <translation>The action could not be done. Check the free space and try again.</translation>
    </message>
    <message>
        <source>Сервер недоступен. Скачанная музыка продолжает работать.</source>
        <translation>The server is unreachable. Downloaded music keeps working.</translation>
    </message>
    <message>
        <source>Сервер ответил непонятно. Попробуй позже.</source>
        <translation>The server gave an answer that could not be read. Try again later.</translation>
    </message>
    <message>
        <source>Не удалось прочитать вход: связка ключей недоступна.</source>
        <translation>The sign-in could not be read: the keyring is unavailable.</translation>
    </message>
    <message>
        <source>Не удалось сохранить вход: связка ключей недоступна.</source>
        <translation>The sign-in could not be saved: the keyring is unavailable.</translation>
    </message>
    <message>
        <source>Не удалось удалить вход: связка ключей недоступна.</source>
        <translation>The sign-in could not be removed: the keyring is unavailable.</translation>
    </message>
    <message>
        <source>Не удалось выполнить действие. Попробуй снова.</source>
        <translation>The action could not be done. Try again.</translation>
    </message>
    <message>
        <source>Дождись завершения загрузки или синхронизации.</source>
        <translation>Wait until the upload or synchronisation is finished.</translation>
    </message>
    <message>
        <source>Для сервера нужен HTTPS. HTTP разрешён только для локальной разработки.</source>
        <translation>The server needs HTTPS. HTTP is allowed for local development only.</translation>
    </message>
    <message>
        <source>Введи адрес сервера: %1</source>
        <translation>Enter the server address: %1</translation>
    </message>
    <message>
        <source>Аккаунт %1 создан.</source>
        <translation>Account %1 created.</translation>
    </message>
    <message>
        <source>Войди или зарегистрируйся в настройках для поиска на площадках.</source>
        <translation>Sign in or register in the settings to search the platforms.</translation>
    </message>
    <message>
        <source>Трек добавлен на сервер. Он доступен в библиотеке и на странице исполнителя.</source>
        <translation>The track is on the server now. You&apos;ll find it in the library and on the artist&apos;s page.</translation>
    </message>
    <message>
        <source>Трек уже в плейлисте.</source>
        <translation>The track is already in the playlist.</translation>
    </message>
    <message>
        <source>Информация о треке сохранена.</source>
        <translation>Track information saved.</translation>
    </message>
    <message>
        <source>Добавлено в «%1»</source>
        <translation>Added to “%1”</translation>
    </message>
    <message>
        <source>Скачай этот трек заранее, чтобы слушать офлайн.</source>
        <translation>Download this track beforehand to listen offline.</translation>
    </message>
    <message>
        <source>Таймер сна остановил музыку.</source>
        <translation>The sleep timer stopped the music.</translation>
    </message>
    <message>
        <source>Этот аудиодвижок не поддерживает выбранный фильтр.</source>
        <translation>This audio engine does not support the chosen filter.</translation>
    </message>
    <message>
        <source>Выключен</source>
        <translation>Off</translation>
    </message>
    <message>
        <source>Бас</source>
        <translation>Bass</translation>
    </message>
    <message>
        <source>Вокал</source>
        <translation>Vocals</translation>
    </message>
    <message>
        <source>Мягкий</source>
        <translation>Soft</translation>
    </message>
    <message numerus="yes">
        <source>Показаны первые %n треков библиотеки: на сервере их может быть больше.</source>
        <translation>
            <numerusform>Showing the first %n track of the library: the server may hold more.</numerusform>
            <numerusform>Showing the first %n tracks of the library: the server may hold more.</numerusform>
        </translation>
    </message>
    <message>
        <source>%1 кГц</source>
        <translation>%1 kHz</translation>
    </message>
    <message>
        <source>· %1 бит</source>
        <translation>· %1 bit</translation>
    </message>
    <message>
        <source>Источник: %1</source>
        <translation>Source: %1</translation>
    </message>
    <message>
        <source>Bluetooth может передавать звук со сжатием. Формат файла не гарантирует сквозной lossless.</source>
        <translation>Bluetooth may compress the sound. The file format does not guarantee lossless playback end to end.</translation>
    </message>
    <message numerus="yes">
        <source>%n треков • %1 музыки</source>
        <translation>
            <numerusform>%n track • %1 of music</numerusform>
            <numerusform>%n tracks • %1 of music</numerusform>
        </translation>
    </message>
    <message>
        <source>%1 м</source>
        <translation>%1 m</translation>
    </message>
    <message>
        <source>%1 мин</source>
        <translation>%1 min</translation>
    </message>
    <message numerus="yes">
        <source>%n треков на устройстве • %1</source>
        <translation>
            <numerusform>%n track on the device • %1</numerusform>
            <numerusform>%n tracks on the device • %1</numerusform>
        </translation>
    </message>
    <message>
        <source>На сервере: %1 / %2</source>
        <translation>On the server: %1 / %2</translation>
    </message>
    <message>
        <source>Локальную базу не удалось прочитать: она сохранена рядом, библиотека загружена заново.</source>
        <translation>The local database could not be read: it was kept next to the new one and the library was loaded again.</translation>
    </message>
    <message>
        <source>Для скачивания нужно подключение к серверу.</source>
        <translation>Downloading needs a connection to the server.</translation>
    </message>
    <message>
        <source>Сначала подключи сервер в настройках. Демо-файлы уже доступны офлайн.</source>
        <translation>Connect a server in the settings first. The demo files are already available offline.</translation>
    </message>
    <message>
        <source>Для загрузки нужно подключение к серверу.</source>
        <translation>Uploading needs a connection to the server.</translation>
    </message>
    <message>
        <source>«%1» доступен офлайн.</source>
        <translation>“%1” is available offline.</translation>
    </message>
    <message numerus="yes">
        <source>Добавлено файлов: %n</source>
        <translation>
            <numerusform>%n file added.</numerusform>
            <numerusform>%n files added.</numerusform>
        </translation>
    </message>
    <message>
        <source>«%1» зазвучит следующим.</source>
        <translation>“%1” plays next.</translation>
    </message>
    <message>
        <source>«%1» в конце очереди.</source>
        <translation>“%1” is at the end of the queue.</translation>
    </message>
</context>
<context>
    <name>ArtistPage</name>
    <message>
        <source>Назад</source>
        <translation>Back</translation>
    </message>
    <message>
        <source>ИСПОЛНИТЕЛЬ</source>
        <translation>ARTIST</translation>
    </message>
    <message>
        <source>Все добавленные треки в одном месте</source>
        <translation>All added tracks in one place</translation>
    </message>
</context>
<context>
    <name>BottomNav</name>
    <message>
        <source>Для тебя</source>
        <translation>For you</translation>
    </message>
    <message>
        <source>Музыка</source>
        <translation>Music</translation>
    </message>
    <message>
        <source>Игры</source>
        <translation>Games</translation>
    </message>
    <message>
        <source>Настройки</source>
        <translation>Settings</translation>
    </message>
</context>
<context>
    <name>Dialogs</name>
    <message>
        <source>Очередь скрыта во время игры.</source>
        <translation>The queue is hidden during the game.</translation>
    </message>
</context>
<context>
    <name>EditTrackDialog</name>
    <message>
        <source>Информация о треке</source>
        <translation>Track information</translation>
    </message>
    <message>
        <source>Название</source>
        <translation>Title</translation>
    </message>
    <message>
        <source>Исполнитель</source>
        <translation>Artist</translation>
    </message>
    <message>
        <source>Альбом</source>
        <translation>Album</translation>
    </message>
    <message>
        <source>Жанр</source>
        <translation>Genre</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Сохранить</source>
        <translation>Save</translation>
    </message>
</context>
<context>
    <name>ExternalResults</name>
    <message>
        <source>НА ПЛОЩАДКАХ</source>
        <translation>ON THE PLATFORMS</translation>
    </message>
    <message>
        <source>Подключаем…</source>
        <translation>Connecting…</translation>
    </message>
    <message>
        <source>Слушать онлайн</source>
        <translation>Listen online</translation>
    </message>
    <message>
        <source>В библиотеке</source>
        <translation>In the library</translation>
    </message>
    <message>
        <source>Добавление…</source>
        <translation>Adding…</translation>
    </message>
    <message>
        <source>На сервер</source>
        <translation>To the server</translation>
    </message>
    <message>
        <source>Открыть оригинал</source>
        <translation>Open the original</translation>
    </message>
</context>
<context>
    <name>FilePicker</name>
    <message>
        <source>Добавить музыку</source>
        <translation>Add music</translation>
    </message>
    <message>
        <source>Аудио (*.flac *.wav *.mp3 *.m4a *.ogg *.opus *.aiff)</source>
        <translation>Audio (*.flac *.wav *.mp3 *.m4a *.ogg *.opus *.aiff)</translation>
    </message>
</context>
<context>
    <name>GamesPage</name>
    <message>
        <source>Музыка, с которой можно играть</source>
        <translation>Music you can play with</translation>
    </message>
    <message>
        <source>Небольшой перерыв. Всё из твоей библиотеки.</source>
        <translation>A short break. Everything from your library.</translation>
    </message>
    <message>
        <source>Угадай трек</source>
        <translation>Guess the track</translation>
    </message>
    <message>
        <source>Пять секунд музыки. Четыре варианта. Насколько хорошо ты знаешь свою библиотеку?</source>
        <translation>Five seconds of music. Four choices. How well do you know your library?</translation>
    </message>
    <message>
        <source>Начать игру</source>
        <translation>Start the game</translation>
    </message>
    <message>
        <source>РАУНД %1</source>
        <translation>ROUND %1</translation>
    </message>
    <message>
        <source>%1 / %2 верно</source>
        <translation>%1 / %2 right</translation>
    </message>
    <message>
        <source>Верный ответ</source>
        <translation>Right answer</translation>
    </message>
    <message>
        <source>Неверный ответ</source>
        <translation>Wrong answer</translation>
    </message>
    <message>
        <source>Послушать ещё раз</source>
        <translation>Listen again</translation>
    </message>
    <message>
        <source>Следующий раунд</source>
        <translation>Next round</translation>
    </message>
    <message>
        <source>Игра использует доступные треки. В офлайне — только скачанные. Название в плеере скрыто до выхода из игры.</source>
        <translation>The game uses the tracks at hand; offline, only the downloaded ones. The player hides the title until you leave the game.</translation>
    </message>
</context>
<context>
    <name>GuessGame</name>
    <message>
        <source>Для игры нужно хотя бы 4 доступных трека.</source>
        <translation>The game needs at least 4 available tracks.</translation>
    </message>
</context>
<context>
    <name>HeroCard</name>
    <message>
        <source>МУЗЫКА БЕЗ ЛИШНЕГО</source>
        <translation>JUST THE MUSIC</translation>
    </message>
    <message>
        <source>Твоя музыка.
Твои правила.</source>
        <translation>Your music.
Your rules.</translation>
    </message>
    <message>
        <source>Слушай, открывай новое, забирай с собой.</source>
        <translation>Listen, discover, take it with you.</translation>
    </message>
    <message>
        <source>Включить мою волну</source>
        <translation>Play my wave</translation>
    </message>
    <message>
        <source>Мой сервер ↗</source>
        <translation>My server ↗</translation>
    </message>
</context>
<context>
    <name>HomePage</name>
    <message>
        <source>%1% нового</source>
        <translation>%1% new</translation>
    </message>
    <message>
        <source>ТВОЁ ПРОСТРАНСТВО ДЛЯ МУЗЫКИ</source>
        <translation>YOUR SPACE FOR MUSIC</translation>
    </message>
    <message>
        <source>Хорошо, что ты здесь.</source>
        <translation>Good to see you.</translation>
    </message>
    <message>
        <source>Оригинальное качество</source>
        <translation>Original quality</translation>
    </message>
    <message>
        <source>Без интернета</source>
        <translation>Offline</translation>
    </message>
    <message numerus="yes">
        <source>%n треков с тобой</source>
        <translation>
            <numerusform>%n track with you</numerusform>
            <numerusform>%n tracks with you</numerusform>
        </translation>
    </message>
    <message>
        <source>На твоих устройствах</source>
        <translation>On your devices</translation>
    </message>
    <message>
        <source>На твоей волне</source>
        <translation>On your wave</translation>
    </message>
    <message>
        <source>Собственные демо-треки Tavune · попробуй плеер</source>
        <translation>Tavune&apos;s own demo tracks · try the player</translation>
    </message>
    <message>
        <source>Персональная подборка из твоего каталога</source>
        <translation>A personal pick from your catalogue</translation>
    </message>
    <message>
        <source>Вся музыка →</source>
        <translation>All music →</translation>
    </message>
    <message>
        <source>Начни с первого трека</source>
        <translation>Start with the first track</translation>
    </message>
    <message>
        <source>Добавь музыку на сервер, чтобы появилась твоя библиотека и подборки.</source>
        <translation>Add music to the server to get your library and picks.</translation>
    </message>
    <message>
        <source>Добавить музыку</source>
        <translation>Add music</translation>
    </message>
    <message>
        <source>Открывай свой андеграунд</source>
        <translation>Discover your underground</translation>
    </message>
    <message>
        <source>Твои исполнители и ремиксы на SoundCloud</source>
        <translation>Your artists and remixes on SoundCloud</translation>
    </message>
    <message>
        <source>ВНЕШНИЙ ИСТОЧНИК</source>
        <translation>EXTERNAL SOURCE</translation>
    </message>
    <message>
        <source>Поиск на SoundCloud и YouTube, онлайн-плеер и добавление треков на сервер. Без подписки.</source>
        <translation>Search SoundCloud and YouTube, play online and add tracks to the server. No subscription.</translation>
    </message>
    <message>
        <source>Больше знакомого или новых открытий?</source>
        <translation>More of the familiar or new discoveries?</translation>
    </message>
    <message>
        <source>Больше знакомого или новых открытий</source>
        <translation>More of the familiar or new discoveries</translation>
    </message>
    <message>
        <source>Знакомое</source>
        <translation>Familiar</translation>
    </message>
    <message>
        <source>Удиви меня</source>
        <translation>Surprise me</translation>
    </message>
</context>
<context>
    <name>InformationDialog</name>
    <message>
        <source>Понятно</source>
        <translation>Got it</translation>
    </message>
</context>
<context>
    <name>LibraryContent</name>
    <message>
        <source>Поиск</source>
        <translation>Search</translation>
    </message>
    <message>
        <source>Моя музыка</source>
        <translation>My music</translation>
    </message>
    <message>
        <source>Избранное</source>
        <translation>Favourites</translation>
    </message>
    <message>
        <source>Всегда с тобой</source>
        <translation>Always with you</translation>
    </message>
    <message numerus="yes">
        <source>%n треков • твоя личная библиотека</source>
        <translation>
            <numerusform>%n track • your personal library</numerusform>
            <numerusform>%n tracks • your personal library</numerusform>
        </translation>
    </message>
    <message>
        <source>Треки, к которым хочется возвращаться</source>
        <translation>Tracks worth coming back to</translation>
    </message>
    <message numerus="yes">
        <source>%n треков доступны без интернета</source>
        <translation>
            <numerusform>%n track available offline</numerusform>
            <numerusform>%n tracks available offline</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n треков • твой плейлист</source>
        <translation>
            <numerusform>%n track • your playlist</numerusform>
            <numerusform>%n tracks • your playlist</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>LibraryPage</name>
    <message>
        <source>Слушать</source>
        <translation>Play</translation>
    </message>
    <message>
        <source>Добавить музыку</source>
        <translation>Add music</translation>
    </message>
    <message>
        <source>Новый плейлист</source>
        <translation>New playlist</translation>
    </message>
    <message>
        <source>Поиск</source>
        <translation>Search</translation>
    </message>
    <message>
        <source>Ищем на площадках…</source>
        <translation>Searching the platforms…</translation>
    </message>
    <message>
        <source>Искать на площадках</source>
        <translation>Search the platforms</translation>
    </message>
    <message>
        <source>Войди или зарегистрируйся в настройках, чтобы искать на площадках.</source>
        <translation>Sign in or register in the settings to search the platforms.</translation>
    </message>
    <message>
        <source>ТРЕК / ИСПОЛНИТЕЛЬ</source>
        <translation>TRACK / ARTIST</translation>
    </message>
    <message>
        <source>В библиотеке пока нет такого трека</source>
        <translation>No such track in the library yet</translation>
    </message>
    <message>
        <source>Здесь будет твоя музыка</source>
        <translation>Your music will be here</translation>
    </message>
    <message>
        <source>Добавь понравившийся трек из результатов выше.</source>
        <translation>Add a track you like from the results above.</translation>
    </message>
    <message>
        <source>Добавь треки, поставь лайк или скачай музыку для офлайна.</source>
        <translation>Add tracks, like them or download music for offline.</translation>
    </message>
</context>
<context>
    <name>MprisService</name>
    <message>
        <source>Угадай трек</source>
        <translation>Guess the track</translation>
    </message>
    <message>
        <source>Пять секунд • четыре варианта</source>
        <translation>Five seconds • four choices</translation>
    </message>
</context>
<context>
    <name>NewMixDialog</name>
    <message>
        <source>Новый плейлист</source>
        <translation>New playlist</translation>
    </message>
    <message>
        <source>Название плейлиста</source>
        <translation>Playlist name</translation>
    </message>
    <message>
        <source>Как назовём?</source>
        <translation>What shall we call it?</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Создать</source>
        <translation>Create</translation>
    </message>
</context>
<context>
    <name>PlayerBar</name>
    <message>
        <source>Пауза</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>Слушать</source>
        <translation>Play</translation>
    </message>
    <message>
        <source>Повтор очереди</source>
        <translation>Repeat the queue</translation>
    </message>
    <message>
        <source>Повтор трека</source>
        <translation>Repeat the track</translation>
    </message>
    <message>
        <source>Без повтора</source>
        <translation>No repeat</translation>
    </message>
    <message>
        <source>Перемешать</source>
        <translation>Shuffle</translation>
    </message>
    <message>
        <source>Предыдущий трек</source>
        <translation>Previous track</translation>
    </message>
    <message>
        <source>Следующий трек</source>
        <translation>Next track</translation>
    </message>
    <message>
        <source>Очередь</source>
        <translation>Queue</translation>
    </message>
    <message>
        <source>Звук и таймер</source>
        <translation>Sound and timer</translation>
    </message>
    <message>
        <source>Громкость</source>
        <translation>Volume</translation>
    </message>
    <message>
        <source>Угадай трек</source>
        <translation>Guess the track</translation>
    </message>
    <message>
        <source>Музыка ждёт тебя</source>
        <translation>Music is waiting</translation>
    </message>
    <message>
        <source>Пять секунд • четыре варианта</source>
        <translation>Five seconds • four choices</translation>
    </message>
    <message>
        <source>Выбери трек и нажми play</source>
        <translation>Pick a track and press play</translation>
    </message>
    <message>
        <source>Позиция в треке</source>
        <translation>Position in the track</translation>
    </message>
    <message>
        <source>%1 из %2</source>
        <translation>%1 of %2</translation>
    </message>
</context>
<context>
    <name>QueueSheet</name>
    <message>
        <source>Дальше в очереди</source>
        <translation>Up next</translation>
    </message>
    <message>
        <source>Очистить очередь</source>
        <translation>Clear the queue</translation>
    </message>
    <message>
        <source>Очередь пуста</source>
        <translation>The queue is empty</translation>
    </message>
    <message>
        <source>Включи трек или плейлист, и здесь появится то, что зазвучит дальше.</source>
        <translation>Play a track or a playlist, and what plays next will show up here.</translation>
    </message>
</context>
<context>
    <name>Ranking</name>
    <message>
        <source>Похожее звучание • офлайн</source>
        <translation>Similar sound • offline</translation>
    </message>
    <message>
        <source>Новое для тебя из библиотеки</source>
        <translation>New to you from the library</translation>
    </message>
    <message>
        <source>Исполнитель из избранного</source>
        <translation>An artist from your favourites</translation>
    </message>
</context>
<context>
    <name>SettingsPage</name>
    <message>
        <source>Подключено. Твоя музыка уже здесь.</source>
        <translation>Connected. Your music is here.</translation>
    </message>
    <message>
        <source>Настрой под себя</source>
        <translation>Make it yours</translation>
    </message>
    <message>
        <source>Твой сервер, твоя библиотека, твой звук.</source>
        <translation>Your server, your library, your sound.</translation>
    </message>
    <message>
        <source>Подключение к серверу</source>
        <translation>Server connection</translation>
    </message>
    <message>
        <source>Сейчас работает демо-библиотека. Подключи сервер, чтобы слушать свою музыку на всех устройствах.</source>
        <translation>The demo library is playing now. Connect a server to listen to your own music on all your devices.</translation>
    </message>
    <message>
        <source>Сессия на сервере закончилась, поэтому библиотека не обновляется. Введи пароль и войди снова; скачанная музыка доступна и сейчас.</source>
        <translation>Your session on the server has ended, so the library is not updated. Enter your password and sign in again; downloaded music is available meanwhile.</translation>
    </message>
    <message>
        <source>Войти снова</source>
        <translation>Sign in again</translation>
    </message>
    <message>
        <source>Адрес сервера</source>
        <translation>Server address</translation>
    </message>
    <message>
        <source>Логин</source>
        <translation>Login</translation>
    </message>
    <message>
        <source>Пароль</source>
        <translation>Password</translation>
    </message>
    <message>
        <source>Минимум 12 символов. Логин: латиница, цифры, _ и -.</source>
        <translation>At least 12 characters. Login: Latin letters, digits, _ and -.</translation>
    </message>
    <message>
        <source>Подключение…</source>
        <translation>Connecting…</translation>
    </message>
    <message>
        <source>Создать аккаунт</source>
        <translation>Create account</translation>
    </message>
    <message>
        <source>Войти</source>
        <translation>Sign in</translation>
    </message>
    <message>
        <source>У меня уже есть аккаунт</source>
        <translation>I already have an account</translation>
    </message>
    <message>
        <source>Зарегистрироваться</source>
        <translation>Register</translation>
    </message>
    <message>
        <source>Выйти в демо-режим</source>
        <translation>Leave for the demo mode</translation>
    </message>
    <message>
        <source>Качество без красивых обещаний</source>
        <translation>Quality without fancy promises</translation>
    </message>
    <message>
        <source>Загруженные FLAC и WAV храним и передаём в оригинале. Tavune не улучшает MP3 до lossless.

Galaxy Buds по Bluetooth используют сжатие; в интерфейсе показываем качество исходного файла. Эквалайзер и изменение скорости также меняют сигнал.</source>
        <translation>Uploaded FLAC and WAV files are kept and streamed as they are. Tavune does not turn MP3 into lossless.

Galaxy Buds over Bluetooth use compression; the interface shows the quality of the source file. The equaliser and speed changes alter the signal too.</translation>
    </message>
    <message>
        <source>Эквалайзер, скорость и таймер</source>
        <translation>Equaliser, speed and timer</translation>
    </message>
    <message>
        <source>На рабочем столе</source>
        <translation>On the desktop</translation>
    </message>
    <message>
        <source>Уведомления о смене трека</source>
        <translation>Notifications when the track changes</translation>
    </message>
    <message>
        <source>Продолжать играть после закрытия окна</source>
        <translation>Keep playing after the window is closed</translation>
    </message>
    <message>
        <source>Офлайн и хранилище</source>
        <translation>Offline and storage</translation>
    </message>
    <message>
        <source>Кэш обложек: %1</source>
        <translation>Cover cache: %1</translation>
    </message>
    <message>
        <source>Скачанные файлы остаются доступными без сети. Лайки, изменения плейлистов и история отправляются при следующем подключении.</source>
        <translation>Downloaded files stay available without a network. Likes, playlist changes and history are sent at the next connection.</translation>
    </message>
    <message numerus="yes">
        <source>Сервер не принял изменений: %n. Они больше не отправляются.</source>
        <translation>
            <numerusform>The server refused %n change. It is no longer sent.</numerusform>
            <numerusform>The server refused %n changes. They are no longer sent.</numerusform>
        </translation>
    </message>
    <message>
        <source>Забыть</source>
        <translation>Forget</translation>
    </message>
    <message>
        <source>Синхронизировать</source>
        <translation>Synchronise</translation>
    </message>
    <message>
        <source>Музыка с площадок</source>
        <translation>Music from the platforms</translation>
    </message>
    <message>
        <source>Введи название или исполнителя в поиск наверху. Если в библиотеке пусто, Tavune автоматически проверит SoundCloud и YouTube. Кнопка «Искать на площадках» работает и при наличии локальных треков. Можно вставить ссылку на трек SoundCloud, YouTube или Bandcamp.

Публичные треки можно слушать онлайн и добавлять на сервер без подписки. Доступность зависит от площадки; качество соответствует источнику.</source>
        <translation>Type a title or an artist into the search at the top. When the library has nothing, Tavune looks on SoundCloud and YouTube by itself. The “Search the platforms” button works when there are local tracks too. You can paste a link to a track on SoundCloud, YouTube or Bandcamp.

Public tracks can be played online and added to the server without a subscription. Availability depends on the platform; the quality is that of the source.</translation>
    </message>
    <message>
        <source>Регистрация открыта. Библиотека общая, избранное, плейлисты и статистика личные. Для обычного аккаунта — 512 МБ добавленной музыки.</source>
        <translation>Registration is open. The library is shared; favourites, playlists and statistics are personal. A regular account may add 512 MB of music.</translation>
    </message>
    <message>
        <source>Твои рекомендации</source>
        <translation>Your recommendations</translation>
    </message>
    <message>
        <source>Подборки учитывают избранное, историю и разнообразие. Анализ звучания можно запустить отдельным инструментом на твоём ПК с RTX 3050.</source>
        <translation>The picks take your favourites, history and variety into account. The sound analysis can be run with a separate tool on your PC with an RTX 3050.</translation>
    </message>
    <message numerus="yes">
        <source>Аудио-отпечатков в библиотеке: %n. Они помогают находить похожее звучание, в том числе офлайн.</source>
        <translation>
            <numerusform>%n audio fingerprint in the library. It helps find similar sound, offline too.</numerusform>
            <numerusform>%n audio fingerprints in the library. They help find similar sound, offline too.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Вернуть скрытые треки (%n)</source>
        <translation>
            <numerusform>Bring back hidden tracks (%n)</numerusform>
            <numerusform>Bring back hidden tracks (%n)</numerusform>
        </translation>
    </message>
    <message>
        <source>Добавить друга</source>
        <translation>Add a friend</translation>
    </message>
    <message>
        <source>Регистрация открыта. Здесь можно также создать аккаунт вручную.</source>
        <translation>Registration is open. You can also create an account by hand here.</translation>
    </message>
    <message>
        <source>Tavune %1  ·  Сделано для твоей музыки</source>
        <translation>Tavune %1  ·  Made for your music</translation>
    </message>
    <message>
        <source>Пробел — play/pause · Ctrl + ← / → — смена трека</source>
        <translation>Space — play/pause · Ctrl + ← / → — change track</translation>
    </message>
    <message>
        <source>Аккаунт для друга</source>
        <translation>An account for a friend</translation>
    </message>
    <message>
        <source>Пароль — минимум 12 символов</source>
        <translation>Password — at least 12 characters</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Создать</source>
        <translation>Create</translation>
    </message>
</context>
<context>
    <name>Shell</name>
    <message>
        <source>Пробел — play/pause</source>
        <translation>Space — play/pause</translation>
    </message>
    <message>
        <source>Ctrl + ← / → — смена трека</source>
        <translation>Ctrl + ← / → — change track</translation>
    </message>
    <message>
        <source>← / → — перемотка на 5 секунд</source>
        <translation>← / → — skip 5 seconds</translation>
    </message>
    <message>
        <source>↑ / ↓ — громкость</source>
        <translation>↑ / ↓ — volume</translation>
    </message>
    <message>
        <source>M — выключить или вернуть звук</source>
        <translation>M — mute or unmute</translation>
    </message>
    <message>
        <source>Ctrl + L — нравится играющий трек</source>
        <translation>Ctrl + L — like the playing track</translation>
    </message>
    <message>
        <source>Ctrl + F — поиск</source>
        <translation>Ctrl + F — search</translation>
    </message>
    <message>
        <source>Esc — выйти из поиска, закрыть окно или панель</source>
        <translation>Esc — leave the search, close a dialog or panel</translation>
    </message>
    <message>
        <source>Ctrl + Q — выйти из программы</source>
        <translation>Ctrl + Q — quit</translation>
    </message>
    <message>
        <source>Меню</source>
        <translation>Menu</translation>
    </message>
    <message>
        <source>Трек, исполнитель или альбом</source>
        <translation>Track, artist or album</translation>
    </message>
    <message>
        <source>Очистить поиск</source>
        <translation>Clear the search</translation>
    </message>
    <message>
        <source>Клавиши</source>
        <translation>Keys</translation>
    </message>
    <message>
        <source>Обновить библиотеку</source>
        <translation>Refresh the library</translation>
    </message>
    <message>
        <source>Закрыть сообщение</source>
        <translation>Close the message</translation>
    </message>
    <message>
        <source>Alt + ↑ / ↓ — переставить трек в очереди</source>
        <translation>Alt + ↑ / ↓ — move a track in the queue</translation>
    </message>
    <message>
        <source>Delete — убрать трек из очереди</source>
        <translation>Delete — remove a track from the queue</translation>
    </message>
</context>
<context>
    <name>Sidebar</name>
    <message>
        <source>Для тебя</source>
        <translation>For you</translation>
    </message>
    <message>
        <source>Моя музыка</source>
        <translation>My music</translation>
    </message>
    <message>
        <source>Избранное</source>
        <translation>Favourites</translation>
    </message>
    <message>
        <source>Скачанное</source>
        <translation>Downloaded</translation>
    </message>
    <message>
        <source>Статистика</source>
        <translation>Statistics</translation>
    </message>
    <message>
        <source>Музыкальные игры</source>
        <translation>Music games</translation>
    </message>
    <message>
        <source>ТВОИ ПЛЕЙЛИСТЫ</source>
        <translation>YOUR PLAYLISTS</translation>
    </message>
    <message>
        <source>Создать плейлист</source>
        <translation>Create a playlist</translation>
    </message>
    <message>
        <source>Твой звук. Твои правила.</source>
        <translation>Your sound. Your rules.</translation>
    </message>
    <message>
        <source>Без подписки на плеер.</source>
        <translation>No subscription to the player.</translation>
    </message>
    <message>
        <source>Настройки</source>
        <translation>Settings</translation>
    </message>
</context>
<context>
    <name>SoundSheet</name>
    <message>
        <source>Твой звук</source>
        <translation>Your sound</translation>
    </message>
    <message>
        <source>Эквалайзер</source>
        <translation>Equaliser</translation>
    </message>
    <message>
        <source>Скорость</source>
        <translation>Speed</translation>
    </message>
    <message>
        <source>Выравнивание громкости</source>
        <translation>Volume levelling</translation>
    </message>
    <message>
        <source>Выключено</source>
        <translation>Off</translation>
    </message>
    <message>
        <source>По треку</source>
        <translation>Per track</translation>
    </message>
    <message>
        <source>По альбому</source>
        <translation>Per album</translation>
    </message>
    <message>
        <source>Без пауз между треками</source>
        <translation>No gaps between tracks</translation>
    </message>
    <message>
        <source>Таймер сна</source>
        <translation>Sleep timer</translation>
    </message>
    <message>
        <source>Выключить</source>
        <translation>Turn off</translation>
    </message>
    <message>
        <source>%1 мин</source>
        <translation>%1 min</translation>
    </message>
    <message>
        <source>Музыка остановится в %1</source>
        <translation>The music stops at %1</translation>
    </message>
    <message>
        <source>Громкость</source>
        <translation>Volume</translation>
    </message>
</context>
<context>
    <name>StatsPage</name>
    <message>
        <source>Музыка в цифрах</source>
        <translation>Music in numbers</translation>
    </message>
    <message>
        <source>Твоя история прослушивания. Без выдуманных достижений.</source>
        <translation>Your listening history. No made-up achievements.</translation>
    </message>
    <message>
        <source>часов музыки</source>
        <translation>hours of music</translation>
    </message>
    <message>
        <source>прослушиваний</source>
        <translation>plays</translation>
    </message>
    <message>
        <source>разных треков</source>
        <translation>different tracks</translation>
    </message>
    <message>
        <source>в избранном</source>
        <translation>in favourites</translation>
    </message>
    <message>
        <source>Последние 7 дней</source>
        <translation>The last 7 days</translation>
    </message>
    <message>
        <source>Время прослушивания • дни по UTC</source>
        <translation>Listening time • days in UTC</translation>
    </message>
    <message>
        <source>Твои исполнители</source>
        <translation>Your artists</translation>
    </message>
    <message>
        <source>История начинается с play</source>
        <translation>History starts with play</translation>
    </message>
    <message>
        <source>Послушай музыку, и здесь появятся любимые исполнители.</source>
        <translation>Listen to some music and your favourite artists will show up here.</translation>
    </message>
</context>
<context>
    <name>StatusPill</name>
    <message>
        <source>Демо-режим</source>
        <translation>Demo mode</translation>
    </message>
    <message>
        <source>Сессия истекла</source>
        <translation>Session expired</translation>
    </message>
    <message>
        <source>На связи</source>
        <translation>Online</translation>
    </message>
    <message>
        <source>Офлайн</source>
        <translation>Offline</translation>
    </message>
</context>
<context>
    <name>TrackRow</name>
    <message>
        <source>Играть следующим</source>
        <translation>Play next</translation>
    </message>
    <message>
        <source>Добавить в очередь</source>
        <translation>Add to the queue</translation>
    </message>
    <message>
        <source>Убрать из очереди</source>
        <translation>Remove from the queue</translation>
    </message>
    <message>
        <source>Страница исполнителя</source>
        <translation>Artist page</translation>
    </message>
    <message>
        <source>Скачать для офлайна</source>
        <translation>Download for offline</translation>
    </message>
    <message>
        <source>Удалить скачанную копию</source>
        <translation>Delete the downloaded copy</translation>
    </message>
    <message>
        <source>Качество и информация</source>
        <translation>Quality and information</translation>
    </message>
    <message>
        <source>Название, исполнитель и жанр</source>
        <translation>Title, artist and genre</translation>
    </message>
    <message>
        <source>Не рекомендовать</source>
        <translation>Don’t recommend</translation>
    </message>
    <message>
        <source>Убрать из плейлиста</source>
        <translation>Remove from the playlist</translation>
    </message>
    <message>
        <source>Перетащить в очереди: %1</source>
        <translation>Drag in the queue: %1</translation>
    </message>
    <message>
        <source>Страница исполнителя %1</source>
        <translation>Artist page of %1</translation>
    </message>
    <message>
        <source>Убрать из избранного</source>
        <translation>Remove from favourites</translation>
    </message>
    <message>
        <source>В избранное</source>
        <translation>Add to favourites</translation>
    </message>
    <message>
        <source>Действия с треком</source>
        <translation>Track actions</translation>
    </message>
    <message>
        <source>В плейлист: %1</source>
        <translation>To playlist: %1</translation>
    </message>
</context>
<context>
    <name>fileSize</name>
    <message>
        <source>%1 ГБ</source>
        <translation>%1 GB</translation>
    </message>
    <message>
        <source>%1 МБ</source>
        <translation>%1 MB</translation>
    </message>
</context>
</TS>
