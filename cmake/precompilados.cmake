# Precompiled headers, optional. Nearly every file of the program and of its
# tests parses Qt, QCoro and nlohmann/json before a line of its own; the
# batched compiles below read them once per batch instead.
#
# Each list is the set of headers most files of that kind include; a header
# left out only costs its own parse where it is used.

# Off unless asked for: on the 8-core build machine a clean build with them
# took more CPU time, not less. Each precompiled header is 210-260 MB with
# its debug information, and loading it cost about 3 s of CPU per file, half
# of it in the kernel, which is nearly all a test file saves by not parsing.
option(BOTICEL_PCH "Precompile the headers every file includes" OFF)
if(BOTICEL_PCH)
    # A precompiled header that a file cannot use is otherwise skipped in
    # silence, and the build is slow again without a word.
    target_compile_options(boticel_options INTERFACE -Winvalid-pch)
endif()

set(BOTICEL_PCH_CORE
    <algorithm> <chrono> <cmath> <exception> <functional> <limits> <memory>
    <optional> <stdexcept> <utility> <vector>
    <QByteArray> <QCoreApplication> <QCryptographicHash> <QDate> <QDateTime>
    <QDir> <QElapsedTimer> <QFile> <QFileInfo> <QHash> <QList> <QObject>
    <QPointer> <QRegularExpression> <QSet> <QString> <QStringList> <QTimer>
    <QUrl> <QUuid>
    <QColor> <QImage>
    <QNetworkAccessManager> <QNetworkReply> <QNetworkRequest>
    <QSqlDatabase> <QSqlQuery>
    <QCoro/QCoroTask> <QCoro/QCoroNetworkReply> <QCoro/QCoroSignal>
    <nlohmann/json.hpp>)

set(BOTICEL_PCH_GUI ${BOTICEL_PCH_CORE}
    <QAbstractButton> <QApplication> <QCheckBox> <QComboBox> <QDialog>
    <QFontMetrics> <QFrame> <QGridLayout> <QHBoxLayout> <QLabel> <QLineEdit>
    <QMouseEvent> <QPainter> <QPainterPath> <QPlainTextEdit> <QPushButton>
    <QScrollArea> <QScrollBar> <QToolButton> <QVBoxLayout> <QWidget>)

set(BOTICEL_PCH_PRUEBAS <QTemporaryDir> <QTest> <QSignalSpy>)

# Gives a target its own precompiled headers.
function(boticel_precompilar target)
    if(BOTICEL_PCH)
        target_precompile_headers(${target} PRIVATE ${ARGN})
    endif()
endfunction()

# A test program takes the precompiled headers of its kind, built once for
# all of them by an empty target with the same flags (see tests/).
function(boticel_precompilado_de target duenio)
    if(BOTICEL_PCH)
        target_precompile_headers(${target} REUSE_FROM ${duenio})
    endif()
endfunction()

# The libraries' and the tests' files compiled several to a translation
# unit: the headers they share are read, and the templates they share are
# instantiated, once per batch instead of once per file (the tests' batches
# are made in tests/CMakeLists.txt).
# The Windows cross-build is made once per release, not at every change:
# it keeps the plain compile.
if(WIN32)
    set(BOTICEL_UNITY_DEFAULT OFF)
else()
    set(BOTICEL_UNITY_DEFAULT ON)
endif()
option(BOTICEL_UNITY "Compile the libraries' and the tests' files in batches" ${BOTICEL_UNITY_DEFAULT})
function(boticel_por_lotes target)
    if(BOTICEL_UNITY)
        set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
        # GCC 12 takes a coroutine's frame, in a file included by the batch,
        # for a type of a header that holds file-local types.
        target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
endfunction()
