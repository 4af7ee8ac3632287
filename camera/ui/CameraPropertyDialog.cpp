/*
 * Builds the dialog's three pages from what the camera source reports, and sends each edit
 * straight back to it. A property edit ends in Apply, which writes the value and then calls
 * ShowCurrent, so the widgets show what the camera holds rather than what was asked for.
 * ShowCurrent blocks widget signals while it writes, which keeps that round trip from starting
 * again. The stream page shares the source's format mode with the running set-up: ListSizes
 * switches it to ask its questions and restores it from m_formatCode, which changes only when
 * ApplyStream succeeds.
 */
#include "camera/ui/CameraPropertyDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <iterator>

#include "camera/VideoBaseClass.h"

namespace {

// The position in each table is the property number given to the source, so reordering or
// inserting a name would attach labels to the wrong controls. The names also become the widgets'
// object names.
const char* const kVideoProcAmpNames[] = {"Brightness", "Contrast",  "Hue",
                                          "Saturation", "Sharpness", "Gamma",
                                          "ColorEnable", "WhiteBalance", "BacklightCompensation",
                                          "Gain"};
const char* const kCameraControlNames[] = {"Pan", "Tilt", "Roll", "Zoom", "Exposure", "Iris", "Focus"};

// "BacklightCompensation" as a label: "Backlight compensation".
QString Caption(const QString& name)
{
    QString text;
    for (const QChar c : name) {
        if (c.isUpper() && !text.isEmpty()) {
            text += QLatin1Char(' ');
            text += c.toLower();
        } else {
            text += c;
        }
    }
    return text;
}

// Any code other than FORMAT_MJPG is labelled YUY2, so a further format needs its own case here.
QString FormatName(int code)
{
    return code == FORMAT_MJPG ? QStringLiteral("MJPG") : QStringLiteral("YUY2");
}

// The source speaks in long, which can be wider than the int that Qt's sliders and spin boxes
// take; values beyond int stop at its limits instead of wrapping.
int Clamp(long v)
{
    return static_cast<int>(std::clamp<long>(v, INT_MIN, INT_MAX));
}

} // namespace

CameraPropertyDialog::CameraPropertyDialog(CVideoBaseClass& source, int formatCode, PropertyPageKind page,
                                           QWidget* parent)
    : QDialog(parent), m_source(source), m_formatCode(formatCode)
{
    setWindowTitle(tr("Camera Properties"));
    // Room for all 17 possible rows (10 and 7), so push_back never moves the rows while the pages
    // are built.
    m_rows.reserve(std::size(kVideoProcAmpNames) + std::size(kCameraControlNames));
    m_tabs = new QTabWidget(this);
    m_tabs->addTab(MakeControlsPage(false), tr("Video Proc Amp"));
    m_tabs->addTab(MakeControlsPage(true), tr("Camera Control"));
    m_tabs->addTab(MakeStreamPage(), tr("Stream Format"));
    // The index follows the order of the addTab calls above: 2 is the stream page, and any other
    // page kind opens on the first tab.
    m_tabs->setCurrentIndex(page == PropertyPageKind::Stream ? 2 : 0);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    layout->addWidget(buttons);
}

QWidget* CameraPropertyDialog::MakeControlsPage(bool cameraControl)
{
    auto* page = new QWidget(this);
    auto* grid = new QGridLayout(page);
    const char* const* names = cameraControl ? kCameraControlNames : kVideoProcAmpNames;
    const long count = cameraControl ? std::size(kCameraControlNames) : std::size(kVideoProcAmpNames);
    for (long property = 0; property < count; ++property) {
        long min = 0, max = 0, step = 0, def = 0, flags = 0;
        const HRESULT hr = cameraControl
                               ? m_source.GetCameraControlRange(property, &min, &max, &step, &def, &flags)
                               : m_source.GetVideoProcAmpRange(property, &min, &max, &step, &def, &flags);
        // A range of a single value (min equal to max) still gets its row.
        if (FAILED(hr) || min > max)
            continue;  // the camera has no such property
        const QString name = QString::fromLatin1(names[property]);
        Row row{cameraControl, property, min, max, new QSlider(Qt::Horizontal, page), new QSpinBox(page), nullptr};
        row.slider->setRange(Clamp(min), Clamp(max));
        // A reported step of 0 or less becomes 1, so the arrow keys still move the value.
        row.slider->setSingleStep(Clamp(std::max(step, 1L)));
        row.spin->setRange(Clamp(min), Clamp(max));
        row.spin->setSingleStep(Clamp(std::max(step, 1L)));
        row.slider->setObjectName(name + QStringLiteral(".slider"));
        row.spin->setObjectName(name);
        const int line = grid->rowCount();
        grid->addWidget(new QLabel(Caption(name), page), line, 0);
        grid->addWidget(row.slider, line, 1);
        grid->addWidget(row.spin, line, 2);
        // In a range answer the flags say which modes the property supports, so the bit is tested;
        // ShowCurrent instead compares the one mode now in use.
        if (flags & PropertyFlags_Auto) {
            row.automatic = new QCheckBox(tr("Auto"), page);
            row.automatic->setObjectName(name + QStringLiteral(".auto"));
            grid->addWidget(row.automatic, line, 3);
        }
        m_rows.push_back(row);
        const std::size_t at = m_rows.size() - 1;  // rows are reserved: the index stays valid
        // The range and first value are set before the signals are connected: setRange on a range
        // starting at 10 moves a new slider from 0 to 10, and that must not reach the camera as an
        // edit.
        ShowCurrent(m_rows[at]);
        // While the slider is dragged only the number follows; the camera
        // hears the value on release (keys and page steps at once).
        connect(row.slider, &QSlider::valueChanged, this, [this, at](int v) {
            Row& r = m_rows[at];
            // Without this the spin box would report the change too and call Apply in the middle
            // of a drag. Dragging from 10 to 40 thus sends one value, 40, on release.
            const QSignalBlocker quiet(r.spin);
            r.spin->setValue(v);
            if (!r.slider->isSliderDown())
                Apply(r, v);
        });
        connect(row.slider, &QSlider::sliderReleased, this, [this, at] { Apply(m_rows[at], m_rows[at].slider->value()); });
        connect(row.spin, &QSpinBox::valueChanged, this, [this, at](int v) { Apply(m_rows[at], v); });
        if (row.automatic)
            connect(row.automatic, &QCheckBox::toggled, this, [this, at](bool on) { SetAutomatic(m_rows[at], on); });
    }
    // An empty last row takes the spare height, which keeps the property rows together at the top.
    grid->setRowStretch(grid->rowCount(), 1);
    grid->setColumnStretch(1, 1);
    return page;
}

// Shows the camera's value and mode.
void CameraPropertyDialog::ShowCurrent(Row& row)
{
    long value = 0, flags = PropertyFlags_Manual;
    const HRESULT hr = row.cameraControl ? m_source.GetCameraControl(row.property, &value, &flags)
                                         : m_source.GetVideoProcAmp(row.property, &value, &flags);
    // When the camera cannot be read, the widgets keep what they show, including a value the user
    // has just entered.
    if (FAILED(hr))
        return;
    const bool automatic = flags == PropertyFlags_Auto;
    // setValue emits valueChanged, which leads to Apply and from there back here; blocking both
    // widgets breaks that loop.
    const QSignalBlocker quietSlider(row.slider), quietSpin(row.spin);
    row.slider->setValue(Clamp(value));
    row.spin->setValue(Clamp(value));
    row.slider->setEnabled(!automatic);
    row.spin->setEnabled(!automatic);
    if (row.automatic) {
        // setChecked emits toggled just as a click does, and would otherwise run SetAutomatic for
        // a mode that was only being displayed.
        const QSignalBlocker quietBox(row.automatic);
        row.automatic->setChecked(automatic);
    }
}

void CameraPropertyDialog::Apply(Row& row, long value)
{
    if (row.cameraControl) {
        m_source.SetCameraControl(row.property, value);
    } else {
        // The call takes a pointer, so it gets a local copy; the value to show is read afresh
        // below.
        long applied = value;
        m_source.SetVideoProcAmp(row.property, &applied);
    }
    ShowCurrent(row);  // the camera's snapped value
}

void CameraPropertyDialog::SetAutomatic(Row& row, bool on)
{
    long value = 0, flags = 0;
    // For a range of 0 to 255 this sends 256. The value goes to Apply as it is, since the widgets'
    // own limits would cut it back to 255.
    if (on) {
        // The interface's way to automatic: a value above the range.
        value = row.max + 1;
    } else {
        const HRESULT hr = row.cameraControl ? m_source.GetCameraControl(row.property, &value, &flags)
                                             : m_source.GetVideoProcAmp(row.property, &value, &flags);
        if (FAILED(hr))
            value = row.slider->value();
        // Keeps the value from being read as a request for automatic: if the camera reports 256
        // for a range of 0 to 255, 255 is sent.
        value = std::clamp(value, row.min, row.max);
    }
    Apply(row, value);
}

QWidget* CameraPropertyDialog::MakeStreamPage()
{
    auto* page = new QWidget(this);
    m_format = new QComboBox(page);
    m_format->setObjectName(QStringLiteral("format"));
    m_sizes = new QListWidget(page);
    m_sizes->setObjectName(QStringLiteral("sizes"));
    m_status = new QLabel(page);
    auto* apply = new QPushButton(tr("Apply"), page);
    apply->setObjectName(QStringLiteral("apply"));
    std::vector<int> formats;
    if (m_source.GetFormatList(formats))
        for (const int code : formats)
            m_format->addItem(FormatName(code), code);
    // findData gives -1 for a format the camera does not list; the first entry is then chosen.
    // With no formats at all the box stays at -1, and ListSizes and ApplyStream return early.
    const int current = m_format->findData(m_formatCode);
    m_format->setCurrentIndex(current >= 0 ? current : 0);
    ListSizes();
    // Connected after the box is filled, because adding the first item already changes the current
    // index; the direct call above lists the sizes once.
    connect(m_format, &QComboBox::currentIndexChanged, this, [this](int) { ListSizes(); });
    connect(apply, &QPushButton::clicked, this, [this] { ApplyStream(); });
    auto* grid = new QGridLayout(page);
    grid->addWidget(new QLabel(tr("Format"), page), 0, 0);
    grid->addWidget(m_format, 0, 1);
    grid->addWidget(new QLabel(tr("Size"), page), 1, 0, Qt::AlignTop);
    grid->addWidget(m_sizes, 1, 1);
    grid->addWidget(m_status, 2, 0, 1, 2);
    grid->addWidget(apply, 3, 1, Qt::AlignRight);
    return page;
}

// The sizes of the chosen format, the one in use selected.
void CameraPropertyDialog::ListSizes()
{
    m_sizes->clear();
    if (m_format->currentIndex() < 0)
        return;
    // The size questions answer for the format of the next set-up; ask, then put it back.
    m_source.SetMJPGMode(m_format->currentData().toInt());
    int currentWidth = 0, currentHeight = 0;
    m_source.GetCurrentResolution(&currentWidth, &currentHeight);
    const int count = m_source.GetResolutionCount();
    for (int i = 0; i < count; ++i) {
        int width = 0, height = 0;
        if (m_source.GetResolutionAt(i, &width, &height) != 0)
            continue;
        auto* item = new QListWidgetItem(QStringLiteral("%1 x %2").arg(width).arg(height), m_sizes);
        item->setData(Qt::UserRole, QSize(width, height));
        // If a size is listed twice, the first one is selected. If the size in use is missing from
        // this format, no row is made current here, and ApplyStream does nothing without one.
        if (width == currentWidth && height == currentHeight && !m_sizes->currentItem())
            m_sizes->setCurrentItem(item);
    }
    m_source.SetMJPGMode(m_formatCode);
}

void CameraPropertyDialog::ApplyStream()
{
    const QListWidgetItem* item = m_sizes->currentItem();
    if (m_format->currentIndex() < 0 || !item)
        return;
    const int code = m_format->currentData().toInt();
    const QSize size = item->data(Qt::UserRole).toSize();
    // The mode must be set before the size, because SetResolution performs the set-up with the
    // format chosen here.
    m_source.SetMJPGMode(code);
    const HRESULT hr = m_source.SetResolution(size.width(), size.height());
    // Only S_OK counts as success; another non-negative code such as S_FALSE also restores the old
    // mode and is shown, as 00000001.
    if (hr == S_OK) {
        m_formatCode = code;
        m_status->clear();
    } else {
        m_source.SetMJPGMode(m_formatCode);
        m_status->setText(tr("The camera could not be set up with this format (code %1).")
                              .arg(static_cast<unsigned>(hr), 8, 16, QLatin1Char('0')));
    }
}
