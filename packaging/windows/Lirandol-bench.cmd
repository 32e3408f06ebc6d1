@rem SPDX-License-Identifier: GPL-3.0-or-later
@rem The bench window of Lirandol: every acceptor plugged in is programmed, many at once.
@start "" "%~dp0Lirandol.exe" --bench %*
