# The application id: the one name the launcher, the icons, the software-centre entry, the
# preferences and the windows are filed under. The version is project()'s.
set(ZUMORI_APP_ID io.github.zumori.Zumori)
