#pragma once
// The camera's property pages as one dialog with three tabs: its
// video-processing properties and its camera controls (a slider, a number
// and, where the camera can decide for itself, an "Auto" box for each
// property it has), and its stream (format and size). Control changes reach
// the camera as they are made; a stream change is applied with "Apply", which
// rebuilds the source (it is left stopped; the caller runs it again).
// Everything goes through the video-source interface. GUI thread only.
#include <QDialog>

#include <vector>

#include "camera/CameraUiHooks.h"

class CVideoBaseClass;
class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QSlider;
class QSpinBox;
class QTabWidget;

class CameraPropertyDialog : public QDialog {
    Q_OBJECT
public:
    // formatCode: the FormatCode the source is set up with; page: the tab shown first.
    CameraPropertyDialog(CVideoBaseClass& source, int formatCode, PropertyPageKind page, QWidget* parent = nullptr);

private:
    // One property's widgets; the spin box is named after the property
    // ("Brightness"), the slider and box add ".slider" and ".auto".
    struct Row {
        bool cameraControl;
        long property;
        long min, max;
        QSlider* slider;
        QSpinBox* spin;
        QCheckBox* automatic;  // null when the camera has no automatic mode
    };

    QWidget* MakeControlsPage(bool cameraControl);
    QWidget* MakeStreamPage();
    void Apply(Row& row, long value);
    void SetAutomatic(Row& row, bool on);
    void ShowCurrent(Row& row);
    void ListSizes();
    void ApplyStream();

    CVideoBaseClass& m_source;
    int m_formatCode;
    std::vector<Row> m_rows;
    QTabWidget* m_tabs = nullptr;
    QComboBox* m_format = nullptr;
    QListWidget* m_sizes = nullptr;
    QLabel* m_status = nullptr;
};
