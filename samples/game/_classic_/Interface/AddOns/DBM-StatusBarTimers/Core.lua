-- DBM-StatusBarTimers: sample add-on of the Veltro catalogue.
local addonName, ns = ...
DBMStatusBarTimersDB = DBMStatusBarTimersDB or {}
local frame = CreateFrame("Frame")
frame:RegisterEvent("PLAYER_LOGIN")
frame:SetScript("OnEvent", function() print("DBM-StatusBarTimers loaded") end)
