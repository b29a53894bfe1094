/*
 * Builds a goals panel from its layout and fills it from the running level each time it is shown.
 * Loading places a fixed set of lines and reads two tables indexed by goal kind; update then walks
 * the level's goals, copies each one's icon and name from the tables into the next line and hides
 * the lines left over. Showing goes through startShowing, which updates first, while OK starts the
 * leave and onHidingFinish ends it. The lines must exist before the layout is loaded, since
 * loading writes into them.
 */
#include "Game/panels/GameAimPanel.h"

#include <string>

#include "Game/level/Level.h"
#include "Game/hud/StatusPanel.h"
#include "Ui/Layout.h"
#include "Ui/MultilineTextBox.h"
#include "Ui/TextButton.h"
#include "Ui/TextMoney.h"
#include "system/Decimal.h"
#include "system/ErrorLog.h"
#include "system/ErrorTrace.h"
#include "system/XML.h"

using namespace Engine;

cGameAimPanel::sLine::sLine(cView* _parent) : cPicture(_parent) {
    tick = treeOwned(new cPicture(this));
    div = treeOwned(new cPicture(this));
    name = treeOwned(new cMultilineText(this));
    present = treeOwned(new cPriceText(this));
    need = treeOwned(new cPriceText(this));
}

void cGameAimPanel::sLine::setAlpha(const Float& _alpha) {
    cPicture::setAlpha(_alpha);
    // The list's type is spelled out because the children are of different classes, from which no
    // common element type could be deduced.
    for (cControl* child : std::initializer_list<cControl*>{tick, div, name, present, need}) child->setAlpha(_alpha);
}

cGameAimPanel::cGameAimPanel(cView* _parent) : cGamePanel(_parent) {
    QV_TRY
        m_styleCommon = treeOwned(new cComposite(this));
        m_okButton = treeOwned(new cTextAnimButton(this));
        m_levelName = treeOwned(new cTextLine(this));
        // The loop variable is a reference to the pointer, so the array slot itself is set.
        // loadAim uses these slots without a null test, which is why they are filled before
        // loadLayout.
        for (sLine*& line : m_lines) line = treeOwned(new sLine(this));
        loadLayout(*this, LAYOUT);
        m_okButton->setOnClick(&cGameAimPanel::onOkButton);
        hide();
        disable();
    QV_CATCH("cGameAimPanel::cGameAimPanel")
}

cGameAimPanel::~cGameAimPanel() {
    // A destructor that lets an exception out ends the program, so a failure here is only logged.
    try {
        disable();
        hide();
    } catch (...) {
        logErrorOf([] { return "cGameAimPanel::~cGameAimPanel: " + errorTrace(); });
        clearErrorTrace();
    }
}

void cGameAimPanel::loadXML(iXML* _xml) {
    QV_TRY
        cGamePanel::loadXML(requireChild(_xml, u"Style", "Style"));
        loadChildXML(m_styleCommon, _xml, u"StyleCommon");
        loadChildXML(m_okButton, _xml, u"OkButton");
        loadChildXML(m_levelName, _xml, u"LevelNameText");
        m_okButton->show();
        m_okButton->enable();
        iXML* aim = getChildXML(_xml, u"Aim");
        // Without Aim the records are not read either, even if the layout has them, so both tables
        // stay as they were.
        if (!aim) return;
        loadAim(aim);
        iXML* records = getChildXML(_xml, u"AimRecords");
        if (!records) return;
        loadRecords(records);
    QV_CATCH("void cGameAimPanel::loadXML")
}

void cGameAimPanel::loadAim(iXML* _aim) {
    readAttribute(_aim, u"position", m_aimPos);
    readAttribute(_aim, u"OffsetY", m_aimStep);
    iXML* icon = requireChild(_aim, u"IconProto", "Can't load icon proto");
    iXML* name = requireChild(_aim, u"NameText", "Can't load name");
    iXML* present = requireChild(_aim, u"PresentText", "Can't load present text");
    iXML* need = requireChild(_aim, u"NeedText", "Can't load need text");
    iXML* div = requireChild(_aim, u"Div", "Can't load div");
    iXML* tick = requireChild(_aim, u"Tick", "Can't load tick");
    // Required by the layout, though the lines show no stars.
    requireChild(_aim, u"StarProtoEndless", "Can't star proto");
    requireChild(_aim, u"StarTextEndless", "Can't star text");
    for (size_t i = 0; i < LINE_COUNT; ++i) {
        // With position (100, 50) and OffsetY 40 the four lines stand at y 50, 90, 130 and 170.
        // The same offset goes to the line and to each of its children.
        const Vector2 offset = m_aimPos + Vector2(0, static_cast<Float>(i) * m_aimStep);
        sLine* line = m_lines[i];
        loadPlaced(line, icon, offset);
        loadPlaced(line->name, name, offset);
        loadPlaced(line->need, need, offset);
        loadPlaced(line->present, present, offset);
        loadPlaced(line->tick, tick, offset);
        loadPlaced(line->div, div, offset);
        // A line stays hidden until update gives it a goal.
        line->hide();
    }
}

void cGameAimPanel::loadRecords(iXML* _records) {
    // Too few records is an error, while surplus ones are ignored: the loop reads only the first
    // GOAL_COUNT.
    if (_records->getNodeCount() < GOAL_COUNT)
        throw String(LAYOUT) + ": AimRecords has " + std::to_string(_records->getNodeCount()) + " records, " +
            std::to_string(GOAL_COUNT) + " needed.";
    for (UInt j = 0; j < GOAL_COUNT; ++j) {
        // The record's place in the layout is its eGoal value, so moving a record gives its icon
        // and name to another goal.
        iXML* record = getChildXMLAt(_records, j);
        iXML* name = getChildXML(record, u"Name");
        if (!name) throw String(LAYOUT) + ": AimRecords record " + std::to_string(j) + " has no Name.";
        iXML* icon = getChildXML(record, u"Icon");
        if (!icon) throw String(LAYOUT) + ": AimRecords record " + std::to_string(j) + " has no Icon.";
        // One Icon node fills both tables, so the prototype and the record's icon start from the
        // same data but are separate objects.
        m_protos[j].loadXML(icon);
        m_records[j].icon.loadXML(icon);
        m_records[j].name = name->asWString();
    }
}

void cGameAimPanel::onHidingFinish() {
    QV_TRY
        cGamePanel::onHidingFinish();
        hide();
    QV_CATCH("void cGameAimPanel::onHidingFinish()")
}

const cGameAimPanel::sAimRecord& cGameAimPanel::getAimRecord(eGoal _goal) const {
    QV_TRY
        if (_goal < 0 || _goal >= GOAL_COUNT) throw String("Invalid goal.");
        return m_records[static_cast<size_t>(_goal)];
    QV_CATCH("cGameAimPanel::getAimRecord")
}

const cState& cGameAimPanel::getIconProto(eGoal _goal) const {
    QV_TRY
        if (_goal < 0 || _goal >= GOAL_COUNT) throw String("Invalid goal.");
        return m_protos[static_cast<size_t>(_goal)];
    QV_CATCH("cGameAimPanel::getIconProto")
}

void cGameAimPanel::update() {
    QV_TRY
        cLevel* level = cLevel::getInstance();
        // With no level the lines and the level name keep what the last update gave them.
        if (!level) return;
        size_t k = 0;
        for (const cLevels::sGoal& goal : level->getGoals()) {
            // Four lines: a fifth goal (refused by the catalogue) is not drawn.
            if (k >= LINE_COUNT) break;
            sLine* line = m_lines[k++];
            const sAimRecord& record = getAimRecord(goal.Type);
            // Assigns only the cState part of the line; its child pointers are untouched.
            static_cast<cState&>(*line) = record.icon;
            line->name->setText(record.name, true);
            // Lines are reused between updates and a goal may have changed sides since the last
            // one, so both branches set the tick, both numbers and the divider.
            if (level->isGoalDone(goal.Type, goal.Val)) {
                line->tick->show();
                line->present->hide();
                line->need->hide();
                line->div->hide();
            } else {
                line->tick->hide();
                line->present->setText(decimal(level->getCurrentVal(goal.Type)));
                line->present->show();
                const WString needed = decimal(goal.Val);
                line->need->setText(needed);
                line->need->show();
                const Float n = static_cast<Float>(needed.size());
                // Makes the divider one average digit wider than the needed amount: for "250" n is
                // 3, so a text width of 60 gives 60 * 4 / 3 = 80. The text is set before its width
                // is read, and the divider's height is kept.
                const Float width = line->need->getWidth() * (n + 1) / n;
                line->div->setSize(Vector2(width, line->div->getSize().y));
                line->div->show();
            }
            line->show();
        }
        for (; k < LINE_COUNT; ++k) m_lines[k]->hide();
        m_levelName->setText(level->getRecord().Name);
    QV_CATCH("void cGameAimPanel::update()")
}

void cGameAimPanel::startShowing() {
    QV_TRY
        update();
        cGamePanel::startShowing();
    QV_CATCH("void cGameAimPanel::startShowing()")
}

void cGameAimPanel::onOkButton(cView*) {
    QV_TRY
        cGameAimPanel* panel = getInstance();
        // A second click while the panel is already leaving ends here.
        if (!panel || panel->isHiding() || !panel->isVisible()) return;
        panel->startHiding();
        // The level and the HUD run again as soon as the leave starts, not when it has finished.
        if (cLevel* level = cLevel::getInstance()) level->enable();
        if (cStatusPanel* status = cStatusPanel::getInstance()) status->enable();
    QV_CATCH("void cGameAimPanel::onOkButton(cView*)")
}
