-- WeakAuras: sample add-on of the Veltro catalogue.
local addonName, ns = ...
WeakAurasDB = WeakAurasDB or {}
local frame = CreateFrame("Frame")
frame:RegisterEvent("PLAYER_LOGIN")
frame:SetScript("OnEvent", function() print("WeakAuras loaded") end)
