-- DBM-Core: sample add-on of the Veltro catalogue.
local addonName, ns = ...
DBMCoreDB = DBMCoreDB or {}
local frame = CreateFrame("Frame")
frame:RegisterEvent("PLAYER_LOGIN")
frame:SetScript("OnEvent", function() print("DBM-Core loaded") end)
