// The program's own error texts, spelt out here rather than taken from the
// program, so that a changed letter in the program shows.
#pragma once

#include "text/TextHelpers.h"

namespace pcat::test {

inline const Text kNoReplyMessage =
    Cp1251FromUtf8("Проверьте подключение интерфейсного блока!  Возможно выключен трансивер! (WriteReadCom)");
inline const Text kNoTransceiverMessage = Cp1251FromUtf8(
    "Проверьте подключение интерфейсного блока!!!  "
    "Возможно выключен трансивер или не включен в список подключаемых!!! (TestComP)");
inline const Text kReadFailedMessage = Cp1251FromUtf8("Ошибка ввода/вывода!  Перезагрузите программу! (ReadCatFile)");
inline const Text kWriteFailedMessage = Cp1251FromUtf8("Ошибка ввода/вывода!!!");

}  // namespace pcat::test
