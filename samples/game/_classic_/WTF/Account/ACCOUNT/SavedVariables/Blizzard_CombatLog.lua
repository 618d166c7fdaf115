
Blizzard_CombatLog_Filters = {
}
